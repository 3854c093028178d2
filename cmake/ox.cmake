# Shared build settings and the test registration functions.
#
# OX_WINDOWS is true in the cross build (the engine, its tests), OX_NATIVE in
# the Linux build (tools and byte-level code that must also run natively).

if(CMAKE_CROSSCOMPILING AND WIN32)
  set(OX_WINDOWS TRUE)
  set(OX_NATIVE FALSE)
else()
  set(OX_WINDOWS FALSE)
  set(OX_NATIVE TRUE)
endif()

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_options(-Wall -Wextra)
if(OX_WINDOWS)
  add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)
  # Everything links statically: the installer must run on a bare Windows.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The stub travels inside every installer: optimise for size (the engine
  # waits on the file system, not on its own code) and let the linker drop
  # whatever nothing calls, the unused parts of the static runtime included.
  # No IPA-SRA: it turns the library's template members into copies private to
  # each file, which the linker cannot fold into one as it does the members.
  add_compile_options($<$<CONFIG:Release>:-Oz> $<$<CONFIG:Release>:-fno-ipa-sra> -ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()

# The cross build packs installers with the native packer of the build beside it.
set(OX_NATIVE_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/native" CACHE PATH "The native build folder (tools)")

set(OX_TEST_LIST "${CMAKE_BINARY_DIR}/tests.list")
set_property(GLOBAL PROPERTY OX_TEST_ENTRIES "")

# ox_win_test(NAME <name> SOURCES ... [LIBS ...] [LOCALE <LC_ALL value>]
#             [TIMEOUT <seconds>] [FLAVOURS win64 win32] [DEPENDS <targets>])
# A GoogleTest binary for Windows, run once per Wine flavour by the runner.
function(ox_win_test)
  if(NOT OX_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;LOCALE;TIMEOUT" "SOURCES;LIBS;FLAVOURS;DEPENDS" ${ARGN})
  if(NOT T_LOCALE)
    set(T_LOCALE "en_US.UTF-8")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_FLAVOURS)
    set(T_FLAVOURS win64 win32)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ox_test_common gtest gtest_main)
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  string(REPLACE ";" "," flavours "${T_FLAVOURS}")
  set_property(GLOBAL APPEND PROPERTY OX_TEST_ENTRIES
    "gtest\t${T_NAME}\t$<TARGET_FILE:${T_NAME}>\t${T_LOCALE}\t${T_TIMEOUT}\t${flavours}")
  set_property(GLOBAL APPEND PROPERTY OX_TEST_TARGETS ${T_NAME})
endfunction()

# ox_native_test(NAME <name> SOURCES ... [LIBS ...] [TIMEOUT <seconds>])
# A GoogleTest binary for Linux, run once.
function(ox_native_test)
  if(NOT OX_NATIVE)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} gtest gtest_main)
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY OX_TEST_ENTRIES
    "gtest\t${T_NAME}\t$<TARGET_FILE:${T_NAME}>\t-\t${T_TIMEOUT}\tnative")
  set_property(GLOBAL APPEND PROPERTY OX_TEST_TARGETS ${T_NAME})
endfunction()

# ox_script_test(NAME <name> SCRIPT <path> [TIMEOUT <seconds>]
#                [FLAVOURS win64 win32 | native] [DEPENDS <targets>])
# A shell or Python test that drives Wine from Linux. It passes when it exits 0;
# if its last line is "N passed, N failed" those counts are used.
# The runner gives it OX_BUILD_WIN, OX_BUILD_NATIVE, OX_SOURCE_DIR, WINEPREFIX,
# OX_FLAVOUR and DISPLAY.
function(ox_script_test)
  cmake_parse_arguments(T "" "NAME;SCRIPT;TIMEOUT" "FLAVOURS;DEPENDS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_FLAVOURS)
    set(T_FLAVOURS win64 win32)
  endif()
  if(T_FLAVOURS STREQUAL "native")
    if(NOT OX_NATIVE)
      return()
    endif()
  elseif(NOT OX_WINDOWS)
    return()
  endif()
  string(REPLACE ";" "," flavours "${T_FLAVOURS}")
  add_custom_target(${T_NAME} DEPENDS ${T_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY OX_TEST_ENTRIES
    "script\t${T_NAME}\t${T_SCRIPT}\t-\t${T_TIMEOUT}\t${flavours}")
  set_property(GLOBAL APPEND PROPERTY OX_TEST_TARGETS ${T_NAME})
endfunction()

function(ox_write_test_list)
  get_property(entries GLOBAL PROPERTY OX_TEST_ENTRIES)
  string(REPLACE ";" "\n" content "${entries}")
  file(GENERATE OUTPUT "${OX_TEST_LIST}" CONTENT "${content}\n")
  get_property(targets GLOBAL PROPERTY OX_TEST_TARGETS)
  add_custom_target(all_tests)
  if(targets)
    add_dependencies(all_tests ${targets})
  endif()
endfunction()

# A folder whose pieces grow separately: every *.cmake file in it is included
# and every subfolder with its own CMakeLists.txt added, so no piece edits a
# shared list.
macro(ox_include_parts)
  file(GLOB ox_parts CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cmake")
  list(SORT ox_parts)
  foreach(part ${ox_parts})
    include(${part})
  endforeach()
  file(GLOB ox_subdirs CONFIGURE_DEPENDS LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT ox_subdirs)
  foreach(sub ${ox_subdirs})
    if(IS_DIRECTORY ${sub} AND EXISTS ${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endmacro()
