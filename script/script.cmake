# The setup script: XML access layer (the only user of TinyXML), the script
# document with its variables, the item class, the action protocol and the
# factory.
# The shape checks before the parser are byte-level and build natively too.
add_library(ox_script_shape STATIC ${CMAKE_CURRENT_LIST_DIR}/ox_script_shape.cpp)
if(OX_WINDOWS)
  add_library(ox_script STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ox_xml.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_xml_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_xml_escape.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_xml_config_script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_script_variables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_xml_config_item.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_action.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ox_action_factory.cpp)
  target_link_libraries(ox_script PUBLIC ox_text ox_support ox_core ox_script_shape shell32 PRIVATE tinyxml)
endif()

# What a script may say (element and attribute names, value kinds, list and
# variable names, the reference syntax): no Windows, so the packer's checker
# reads the same tables natively.
add_library(ox_script_schema STATIC ${CMAKE_CURRENT_LIST_DIR}/ox_script_schema.cpp)
if(OX_WINDOWS)
  target_link_libraries(ox_script PUBLIC ox_script_schema)
endif()
