# ostrel_add_plugin(<name> SOURCES <files...> [LIBRARIES <targets...>] [OUTPUT_DIRECTORY <dir>])
#
# Declares a plug-in: a MODULE library without the "lib" prefix whose file name is <name>. The plug-in
# manager reads the kind from the start of that name ("importer", "exporter", "drs", "qaqc"; anything
# else is a UI plug-in), so the name must begin with its kind. Plug-ins link the shared core (one
# Session() and one OvLog() per process) and land in the "plugins" folder beside the executable; the
# shipped ones (those without OUTPUT_DIRECTORY) are installed into lib/ostrel4/plugins.
function(ostrel_add_plugin name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES")
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "ostrel_add_plugin(${name}): no SOURCES")
    endif()
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY ${OSTREL_PLUGIN_OUTPUT_DIRECTORY})
        # A plug-in the program ships (test plug-ins go elsewhere): part of the target ostrel_app.
        set_property(GLOBAL APPEND PROPERTY OSTREL_SHIPPED_PLUGINS ${name})
        set(shipped TRUE)
    endif()
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ostrel_core ${ARG_LIBRARIES})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
        AUTOMOC ON)
    if(shipped)
        # Installed into lib/ostrel4/plugins, beside the libraries' folder lib/ostrel4.
        set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
        install(TARGETS ${name} LIBRARY DESTINATION ${OSTREL_INSTALL_PLUGIN_DIR})
    endif()
endfunction()
