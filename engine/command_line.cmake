if(OX_WINDOWS)
  add_library(ox_command_line STATIC ${CMAKE_CURRENT_LIST_DIR}/ox_command_line.cpp)
  target_link_libraries(ox_command_line PUBLIC ox_support)
endif()
