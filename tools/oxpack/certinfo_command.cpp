#include "tools/oxpack/certinfo_command.h"

#include <cstdio>

// Replaced by the real command together with the certificate parser.
int OxpackCertinfo(int, char**) {
  std::fprintf(stderr, "oxpack certinfo: not available in this build\n");
  return 2;
}
