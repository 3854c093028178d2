# The text holder: one text in UTF-16, the ANSI code page and a chosen code page.
if(OX_WINDOWS)
  add_library(ox_text STATIC ${CMAKE_CURRENT_LIST_DIR}/ox_text.cpp)
  target_link_libraries(ox_text PUBLIC ox_support)
endif()
