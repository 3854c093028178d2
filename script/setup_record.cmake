# The setup record: the facts of one run, made of text holders, which every
# action reads and the engine fills.
if(OX_WINDOWS)
  add_library(ox_setup_record STATIC ${CMAKE_CURRENT_LIST_DIR}/ox_setup_info.cpp)
  target_link_libraries(ox_setup_record PUBLIC ox_text ox_core)
endif()
