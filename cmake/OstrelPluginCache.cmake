# What a scan learns of the shipped plug-ins, written by the build into the plug-in folder
# ("plugin-libraries.json", read by the plug-in manager beside the user's own records): a start from a
# home no scan has seen yet lists the plug-ins without probing or loading their libraries. Written
# again whenever a shipped plug-in or one of the program's own libraries is built anew.
add_executable(ostrel_plugincache ${CMAKE_SOURCE_DIR}/tools/plugincache/ostrel_plugincache.cpp)
target_link_libraries(ostrel_plugincache PRIVATE ostrel_core Qt5::Widgets)
set(OSTREL_SHIPPED_SCAN_RECORDS ${OSTREL_PLUGIN_OUTPUT_DIRECTORY}/plugin-libraries.json)
add_custom_command(OUTPUT ${OSTREL_SHIPPED_SCAN_RECORDS}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:ostrel_plugincache>
    DEPENDS ostrel_plugincache ostrel_core ostrel_blasearlythreads ostrel_ui_common ostrel_pt ${shipped_plugins}
    COMMENT "Describing the shipped plug-ins for the plug-in scan"
    VERBATIM)
add_custom_target(ostrel_plugin_records ALL DEPENDS ${OSTREL_SHIPPED_SCAN_RECORDS})
add_dependencies(ostrel_app ostrel_plugin_records)
