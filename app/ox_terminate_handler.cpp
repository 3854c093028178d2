// The runtime's default terminate handler prints the type of an uncaught
// exception, and for that links the whole C++ demangler into the stub (about
// 46 KB). The engine reports failures by result code and throws nothing of its
// own: ending the process is all a terminate needs to do.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
