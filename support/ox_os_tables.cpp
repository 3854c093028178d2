// The pure decisions behind the OS facts: which OS code a version record maps
// to and which language code a language identifier gives. No platform calls,
// so the tables are tested without a Windows of every kind.
#include "support/ox_common.h"

namespace {

constexpr uint32_t kPlatformWin9x = 1;
constexpr uint32_t kPlatformNt = 2;
constexpr uint8_t kWorkstation = 1;

uint32_t CodeForVersion10(uint32_t build, bool workstation) {
  if (workstation) return build < 21996 ? 0x1000u : 0x1100u;
  switch (build) {
    case 14393:
      return 0x1002u;
    case 17763:
      return 0x1004u;
    default:
      return 0x1001u;
  }
}

uint32_t CodeForVersion6(uint32_t minor, bool workstation) {
  switch (minor) {
    case 0:
      return workstation ? 0x225u : 0x228u;
    case 1:
      return workstation ? 0x229u : 0x230u;
    case 2:
      return workstation ? 0x408u : 0x409u;
    case 3:
      return workstation ? 0x603u : 0x604u;
    default:
      return OX_OS_UNKNOWN;
  }
}

uint32_t CodeForVersion5(uint32_t minor, bool workstation) {
  switch (minor) {
    case 0:
      return 0x120u;
    case 1:
      return 0x121u;
    case 2:
      return workstation ? 0x121u : 0x123u;
    default:
      return OX_OS_UNKNOWN;
  }
}

uint32_t CodeForVersion4(uint32_t minor, uint32_t platformId) {
  if (minor == 10) return 0x98u;
  if (minor != 0) return OX_OS_UNKNOWN;
  if (platformId == kPlatformNt) return 0x104u;
  if (platformId == kPlatformWin9x) return 0x95u;
  return OX_OS_UNKNOWN;
}

}  // namespace

uint32_t OxOsCodeFromVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t platformId,
                             uint8_t productType) {
  const bool workstation = productType == kWorkstation;
  switch (major) {
    case 4:
      return CodeForVersion4(minor, platformId);
    case 5:
      return CodeForVersion5(minor, workstation);
    case 6:
      return CodeForVersion6(minor, workstation);
    case 10:
      return minor == 0 ? CodeForVersion10(build, workstation) : OX_OS_UNKNOWN;
    default:
      return OX_OS_UNKNOWN;
  }
}

uint32_t OxLanguageCodeFromLangId(uint16_t langId) {
  const uint32_t primary = langId & 0x3FFu;
  const uint32_t sub = langId >> 10;
  switch (primary) {
    case 0x04:
      if (sub == 2) return OX_LANG_CHINESE_SIMPLIFIED;
      if (sub == 1 || sub == 3 || sub == 4 || sub == 5) return OX_LANG_CHINESE_TRADITIONAL;
      return OX_LANG_ENGLISH;
    case 0x01:
      return OX_LANG_ARABIC;
    case 0x07:
      return OX_LANG_GERMAN;
    case 0x0C:
      return OX_LANG_FRENCH;
    case 0x11:
      return OX_LANG_JAPANESE;
    case 0x12:
      return OX_LANG_KOREAN;
    case 0x19:
      return OX_LANG_RUSSIAN;
    case 0x21:
      return OX_LANG_INDONESIAN;
    case 0x3F:
      return OX_LANG_KAZAKH;
    default:
      return OX_LANG_ENGLISH;
  }
}
