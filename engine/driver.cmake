# The execution driver: preparation, the instance guard, the action lists,
# the version check, the uninstall copy and the clean-up.
if(OX_WINDOWS)
  add_library(ox_engine STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ox_setup_exec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_run_lists.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_end_of_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_rollback_journal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_rollback_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_rollback_undo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_temp_dir.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_private_security.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_work_directory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_package_preparation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_engine_platform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_run_records.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_install_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_install_records.cpp)
  set(ox_engine_deps ox_actions ox_undo ox_script ox_package ox_fs ox_process ox_registry ox_engine_objects
    ox_setup_record ox_text ox_command_line ox_support shell32 shlwapi comctl32 advapi32 user32 ole32)
  target_link_libraries(ox_engine PUBLIC ${ox_engine_deps})
endif()
