# cmake -DPROGRAM=<ostrel4> -DPYTHON=<python> -DCONVERTER=<help_to_man.py> -DVERSION=<x.y.z> -DOUTPUT=<file>
#     -P OstrelManPage.cmake
# Runs `ostrel4 --help` and turns its text into a man page.
execute_process(COMMAND ${PROGRAM} --help
    OUTPUT_VARIABLE help_text RESULT_VARIABLE help_result ERROR_QUIET)
if(NOT help_result EQUAL 0 OR help_text STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help failed (${help_result})")
endif()
file(WRITE ${OUTPUT}.help "${help_text}")
execute_process(COMMAND ${PYTHON} ${CONVERTER} ${VERSION}
    INPUT_FILE ${OUTPUT}.help OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE man_result)
file(REMOVE ${OUTPUT}.help)
if(NOT man_result EQUAL 0)
    message(FATAL_ERROR "could not write the man page ${OUTPUT}")
endif()
