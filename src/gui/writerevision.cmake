# Writes the header that names the commit the program is built from. Run at every build (not only when
# the project is configured), so that a build made after new commits names the commit it was made
# from; the header is rewritten only when the commit changed, so that nothing recompiles otherwise.
# Inputs: SOURCE_DIR, OUTPUT, and GIT_EXECUTABLE (may be empty: no git, or a tree that is no checkout).
set(revision "0000000000000000000000000000000000000000")
if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
        WORKING_DIRECTORY ${SOURCE_DIR}
        OUTPUT_VARIABLE git_revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
        RESULT_VARIABLE git_result)
    if(git_result EQUAL 0 AND git_revision MATCHES "^[0-9a-f]+$")
        set(revision ${git_revision})
    endif()
endif()
set(text "#pragma once\n#define OSTREL_REVISION \"${revision}\"\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old_text)
else()
    set(old_text "")
endif()
if(NOT old_text STREQUAL text)
    file(WRITE ${OUTPUT} "${text}")
endif()
