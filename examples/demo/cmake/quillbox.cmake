# The demo product's binaries, shared by the demo installer and the end-to-end
# tests (which build the same DLL at other versions).
include_guard(GLOBAL)
get_filename_component(QB_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QB_SOURCE_DIR ${QB_SOURCE_DIR} CACHE INTERNAL "The demo product's sources")

# quillbox_binary(<target> KIND gui|dll OUTPUT <file name without .exe/.dll>
#                 VERSION a.b.c.d DESCRIPTION <text> SOURCES ... [OUTPUT_DIR dir])
function(quillbox_binary target)
  cmake_parse_arguments(Q "" "KIND;OUTPUT;VERSION;DESCRIPTION;OUTPUT_DIR" "SOURCES" ${ARGN})
  string(REPLACE "." ";" parts "${Q_VERSION}")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  list(GET parts 3 build)
  if(Q_KIND STREQUAL "dll")
    set(file_name "${Q_OUTPUT}.dll")
  else()
    set(file_name "${Q_OUTPUT}.exe")
  endif()
  set(header_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-version)
  file(WRITE ${header_dir}/qb_version.h.new
    "#define QB_VERSION_MAJOR ${major}\n#define QB_VERSION_MINOR ${minor}\n"
    "#define QB_VERSION_PATCH ${patch}\n#define QB_VERSION_BUILD ${build}\n"
    "#define QB_VERSION_TEXT \"${Q_VERSION}\"\n#define QB_VERSION_TEXT_W L\"${Q_VERSION}\"\n"
    "#define QB_FILE_DESCRIPTION \"${Q_DESCRIPTION}\"\n#define QB_ORIGINAL_NAME \"${file_name}\"\n")
  configure_file(${header_dir}/qb_version.h.new ${header_dir}/qb_version.h COPYONLY)
  if(Q_KIND STREQUAL "dll")
    add_library(${target} SHARED ${Q_SOURCES} ${QB_SOURCE_DIR}/src/version.rc)
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    add_executable(${target} WIN32 ${Q_SOURCES} ${QB_SOURCE_DIR}/src/version.rc)
    target_link_options(${target} PRIVATE -municode)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${Q_OUTPUT})
  if(Q_OUTPUT_DIR)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${Q_OUTPUT_DIR}
                                               LIBRARY_OUTPUT_DIRECTORY ${Q_OUTPUT_DIR}
                                               ARCHIVE_OUTPUT_DIRECTORY ${Q_OUTPUT_DIR})
  endif()
  target_include_directories(${target} PRIVATE ${header_dir})
  target_link_options(${target} PRIVATE -s)
endfunction()
