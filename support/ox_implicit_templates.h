// Forced in front of every C++ file of our own in the Windows build.
//
// libstdc++ declares its std::string and std::wstring instantiations extern, so
// calling any member links the library's whole instantiation object; on PE the
// linker keeps every unwind table it links, and each table keeps its function,
// so section GC cannot drop a single member of that object. With the extern
// declarations off, each file instantiates only the members it uses, as COMDAT
// code that the linker merges and drops like any other inline function.
//
// c++config.h sets the value without looking for an earlier one, hence the
// override after it (the header's guard keeps later includes from resetting it).
#pragma once

#include <bits/c++config.h>

#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE 0
