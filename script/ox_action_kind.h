// What the factory and the driver know of an action kind without making one:
// the element that names it and whether a failure of it lets its list go on.
// Each action class carries its kind (a static member kKind); the engine's
// table of creators is built from those, and the driver reads the policy
// back from the factory by element name. No Windows here.
#pragma once

#include <cstdint>

enum class OxFailureExcuse : uint8_t {
  kNever,   // a failure stops the list
  kAlways,  // the list goes on after any failure
  kOnCode,  // the list goes on after a failure with one given code
};

struct OxFailurePolicy {
  OxFailureExcuse excuse;
  uint32_t code;  // kOnCode: the one code excused

  constexpr bool Excuses(uint32_t result) const {
    return excuse == OxFailureExcuse::kAlways || (excuse == OxFailureExcuse::kOnCode && result == code);
  }
};

constexpr OxFailurePolicy OX_FAILURE_STOPS = {OxFailureExcuse::kNever, 0};
constexpr OxFailurePolicy OX_FAILURE_EXCUSED = {OxFailureExcuse::kAlways, 0};
constexpr OxFailurePolicy OxFailureExcusedOn(uint32_t code) { return {OxFailureExcuse::kOnCode, code}; }

struct OxActionKind {
  const char* elementName;  // one of the names of script/ox_script_schema.h
  OxFailurePolicy failure;
};
