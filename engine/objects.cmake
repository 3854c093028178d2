# The engine's progress record and tagged store.
if(OX_WINDOWS)
  add_library(ox_engine_objects STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ox_setup_status.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_data.cpp)
  target_link_libraries(ox_engine_objects PUBLIC ox_text ox_support ox_core)
endif()
