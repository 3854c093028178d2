// The two std::string members that libstdc++'s exception classes call (from
// the message they copy in), instantiated here for the reason given in
// ox_std_string_cow.cpp: otherwise the stub links the library's instantiation
// of the whole class, 33 KB, for them.
#include <string>

template char* std::string::_M_create(size_type&, size_type);
template void std::string::_M_assign(const std::string&);
