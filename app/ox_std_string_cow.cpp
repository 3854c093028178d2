// The members of the reference-counted std::string (the old library ABI) that
// libstdc++'s exception classes call, instantiated here so that the stub does
// not link the library's instantiation of the whole class.
//
// std::logic_error and its kin keep their message in that string type, and
// every container links them through the library's __throw_* helpers. On PE
// the linker keeps every unwind table of an object it links, and each table
// keeps its function, so the library's instantiation object, once linked for
// one member, stays whole: 31 KB, and std::random_device with it, which in
// turn links the whole new-ABI string (see ox_std_string_sso.cpp). The linker
// looks in a library only for symbols still undefined, so these definitions,
// the same template code from the same headers, stand in for the library's.
//
// Built with _GLIBCXX_USE_CXX11_ABI=0 (app/CMakeLists.txt). A member named here
// that the library drops fails the build; one it starts to call that is not
// named here only brings the library's object back.
#include <string>

template std::string::_Rep* std::string::_Rep::_S_create(size_type, size_type, const std::allocator<char>&);
template void std::string::_Rep::_M_destroy(const std::allocator<char>&) throw();
template void std::string::_Rep::_M_dispose(const std::allocator<char>&);
template char* std::string::_Rep::_M_clone(const std::allocator<char>&, size_type);
template char* std::string::_S_construct(size_type, char, const std::allocator<char>&);
template void std::string::swap(std::string&);
template std::string& std::string::assign(const std::string&);
