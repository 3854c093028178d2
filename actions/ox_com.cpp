#include "actions/ox_com.h"

OxScopedComApartment::OxScopedComApartment() : result_(CoInitialize(nullptr)) {}

OxScopedComApartment::~OxScopedComApartment() {
  if (SUCCEEDED(result_)) CoUninitialize();
}
