# ostrel_add_subdirectories(<dir>)
#
# Adds every sub-folder of <dir> that has its own CMakeLists.txt, in name order. Plug-in folders
# (src/importers/<format>, src/drs/<scheme>, …) and their test folders register themselves this way,
# so a new plug-in only adds its folder.
function(ostrel_add_subdirectories dir)
    file(GLOB children LIST_DIRECTORIES true ${dir}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
