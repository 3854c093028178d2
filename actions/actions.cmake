# Every action class is one source pair directly in this folder (action_*.cpp);
# the helpers they stand on live in the subfolders.
if(OX_WINDOWS)
  file(GLOB ox_action_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(ox_actions STATIC ${ox_action_sources})
  target_link_libraries(ox_actions PUBLIC ox_package_format ox_script ox_fs ox_process ox_registry ox_undo ox_cert
    ox_setup_record ox_text ox_support ole32 oleaut32 uuid shell32 shlwapi urlmon mstask)
endif()
