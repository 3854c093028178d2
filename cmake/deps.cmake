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
  target_compile_options(${t} PRIVATE -w)
endforeach()

# zstd. The Windows build compiles Debian's source package (fetched by the
# bootstrap): the decoder alone for the stub, the compressor beside it for the
# Windows packer, with its worker threads. The native build links Debian's
# libzstd-dev, and OpenSSL's libcrypto for hashing.
if(OX_WINDOWS)
  set(OX_ZSTD_DIR "${OX_DEPS_DIR}/zstd/lib")
  if(NOT EXISTS "${OX_ZSTD_DIR}/zstd.h")
    message(FATAL_ERROR "zstd source not found in ${OX_ZSTD_DIR}: run scripts/bootstrap.sh")
  endif()
  add_library(ox_zstd_decoder STATIC
    ${OX_ZSTD_DIR}/common/debug.c
    ${OX_ZSTD_DIR}/common/entropy_common.c
    ${OX_ZSTD_DIR}/common/error_private.c
    ${OX_ZSTD_DIR}/common/fse_decompress.c
    ${OX_ZSTD_DIR}/common/xxhash.c
    ${OX_ZSTD_DIR}/common/zstd_common.c
    ${OX_ZSTD_DIR}/decompress/huf_decompress.c
    ${OX_ZSTD_DIR}/decompress/zstd_ddict.c
    ${OX_ZSTD_DIR}/decompress/zstd_decompress.c
    ${OX_ZSTD_DIR}/decompress/zstd_decompress_block.c)
  target_include_directories(ox_zstd_decoder SYSTEM PUBLIC ${OX_ZSTD_DIR})
  # No legacy frames, no assembly; the decoder's size options that cost
  # little speed (bench/results.md measures them against -O2).
  target_compile_definitions(ox_zstd_decoder PUBLIC ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM=1)
  target_compile_definitions(ox_zstd_decoder PRIVATE ZSTD_NO_TRACE HUF_FORCE_DECOMPRESS_X1
    ZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT ZSTD_NO_INLINE ZSTD_STRIP_ERROR_STRINGS)
  # C that never throws nor calls back: no unwind tables, which the PE
  # linker would keep for every function.
  target_compile_options(ox_zstd_decoder PRIVATE -w -fno-asynchronous-unwind-tables -fno-unwind-tables)
  # The sequence decoding loop is where a format-2 install spends its
  # decoding time: built for speed it makes the DLL corpus install 1.7x
  # faster for 5.5 KB of stub (bench/results.md); the rest stays small.
  set_source_files_properties(${OX_ZSTD_DIR}/decompress/zstd_decompress_block.c PROPERTIES COMPILE_OPTIONS -O2)

  file(GLOB ox_zstd_compress_sources "${OX_ZSTD_DIR}/compress/*.c")
  add_library(ox_zstd_encoder STATIC ${ox_zstd_compress_sources}
    ${OX_ZSTD_DIR}/common/pool.c ${OX_ZSTD_DIR}/common/threading.c)
  target_compile_definitions(ox_zstd_encoder PRIVATE ZSTD_MULTITHREAD ZSTD_NO_TRACE)
  target_compile_options(ox_zstd_encoder PRIVATE -w -O2)
  target_link_libraries(ox_zstd_encoder PUBLIC ox_zstd_decoder)
else()
  find_path(OX_ZSTD_INCLUDE zstd.h)
  find_library(OX_ZSTD_LIBRARY zstd)
  if(NOT OX_ZSTD_INCLUDE OR NOT OX_ZSTD_LIBRARY)
    message(FATAL_ERROR "libzstd-dev not found: run scripts/bootstrap.sh")
  endif()
  add_library(ox_zstd_decoder INTERFACE)
  target_include_directories(ox_zstd_decoder SYSTEM INTERFACE ${OX_ZSTD_INCLUDE})
  target_link_libraries(ox_zstd_decoder INTERFACE ${OX_ZSTD_LIBRARY})
  add_library(ox_zstd_encoder INTERFACE)
  target_link_libraries(ox_zstd_encoder INTERFACE ox_zstd_decoder)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
endif()
