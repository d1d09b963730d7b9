# ostrel_add_test_area(<name> DIRECTORY <dir> LIBRARIES <targets...>)
#
# One test executable per library area: every *.cpp below <dir> goes into test_<name>, linked with the
# shared test main (which isolates settings and user folders and provides a QCoreApplication).
function(ostrel_add_test_area name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DIRECTORY" "LIBRARIES")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIRECTORY}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE ostrel_test_support ${ARG_LIBRARIES})
    gtest_discover_tests(test_${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OSTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# Every sub-folder of tests/<library>/ is an area of its own.
function(ostrel_add_test_areas library_dir prefix)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "LIBRARIES")
    file(GLOB children LIST_DIRECTORIES true ${library_dir}/*)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND NOT EXISTS ${child}/CMakeLists.txt)
            get_filename_component(area ${child} NAME)
            ostrel_add_test_area(${prefix}_${area} DIRECTORY ${child} LIBRARIES ${ARG_LIBRARIES})
        elseif(IS_DIRECTORY ${child})
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
