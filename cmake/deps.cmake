# Third-party libraries, built from sources that the bootstrap fetched into the
# build folder: TinyXML (Debian's source package) and GoogleTest (/usr/src).

set(OX_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/deps" CACHE PATH "Fetched dependency sources")
set(OX_TINYXML_DIR "${OX_DEPS_DIR}/tinyxml")
if(NOT EXISTS "${OX_TINYXML_DIR}/tinyxml.cpp")
  message(FATAL_ERROR "TinyXML source not found in ${OX_TINYXML_DIR}: run scripts/bootstrap.sh")
endif()

# Built without TIXML_USE_STL, with the library's default settings.
add_library(tinyxml STATIC
  ${OX_TINYXML_DIR}/tinyxml.cpp
  ${OX_TINYXML_DIR}/tinyxmlparser.cpp
  ${OX_TINYXML_DIR}/tinyxmlerror.cpp
  ${OX_TINYXML_DIR}/tinystr.cpp)
target_include_directories(tinyxml SYSTEM PUBLIC ${OX_TINYXML_DIR})
target_compile_options(tinyxml PRIVATE -w)
if(OX_WINDOWS)
  # The runtime's own printf and scanf rather than mingw-w64's C99 ones, which
  # cost the stub some 55 KB: the library's formats (%d, %g, %lf, %02X, %s)
  # mean the same to both, and none of our calls reaches them but %02X.
  target_compile_definitions(tinyxml PRIVATE __USE_MINGW_ANSI_STDIO=0)
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w)
  endif()
endforeach()
