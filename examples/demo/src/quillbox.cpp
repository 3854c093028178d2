// Quillbox, the demo product's main program: a note pad that only says which
// version is installed. The installer never starts it; a user may.
#include <windows.h>

#include "qb_version.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"Quillbox " QB_VERSION_TEXT_W L"\nA small note pad by Fernleaf Software.",
              L"Quillbox", MB_OK | MB_ICONINFORMATION);
  return 0;
}
