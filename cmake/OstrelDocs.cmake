# The documents the Help menu opens: the manual (docs/manual/*.md as HTML), the Python reference
# (docs/python.md as HTML with one page per module, written from the docstrings by the program just
# built) and the example scripts (docs/python-examples). The build writes them beside the program
# (bin/manual, bin/python-api, bin/python-examples), where the program looks for its resources in the
# build tree; `cmake --install` puts them into share/ostrel4.
set(OSTREL_DOCS_OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(GLOB OSTREL_MANUAL_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual/*.md)
file(GLOB OSTREL_PYTHON_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/python-examples/*.py)
set(OSTREL_MARKDOWN_HTML ${CMAKE_SOURCE_DIR}/tools/markdown_html.py)

add_custom_command(OUTPUT ${OSTREL_DOCS_OUTPUT}/manual/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${OSTREL_DOCS_OUTPUT}/manual
    COMMAND ${Python3_EXECUTABLE} ${OSTREL_MARKDOWN_HTML} ${OSTREL_DOCS_OUTPUT}/manual ${OSTREL_MANUAL_PAGES}
    DEPENDS ${OSTREL_MANUAL_PAGES} ${OSTREL_MARKDOWN_HTML}
    COMMENT "Writing the manual"
    VERBATIM)

# The module pages come from `ostrel4 --python` in a private home without a display and without
# plug-ins (the modules documented are the program's own).
set(OSTREL_API_HOME ${CMAKE_BINARY_DIR}/share/api-home)
add_custom_command(OUTPUT ${OSTREL_DOCS_OUTPUT}/python-api/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${OSTREL_DOCS_OUTPUT}/python-api ${OSTREL_API_HOME}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${OSTREL_API_HOME}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen HOME=${OSTREL_API_HOME}
            XDG_CONFIG_HOME=${OSTREL_API_HOME}/.config XDG_DATA_HOME=${OSTREL_API_HOME}/.local/share
            XDG_CACHE_HOME=${OSTREL_API_HOME}/.cache OSTREL_API_FOLDER=${OSTREL_DOCS_OUTPUT}/python-api
            $<TARGET_FILE:ostrel4> --enable-plugins none
            --python "exec(open(r'${CMAKE_SOURCE_DIR}/tools/python_api_pages.py').read())"
    COMMAND ${Python3_EXECUTABLE} ${OSTREL_MARKDOWN_HTML} ${OSTREL_DOCS_OUTPUT}/python-api ${CMAKE_SOURCE_DIR}/docs/python.md
    COMMAND ${CMAKE_COMMAND} -E rename ${OSTREL_DOCS_OUTPUT}/python-api/python.html ${OSTREL_DOCS_OUTPUT}/python-api/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${OSTREL_API_HOME}
    DEPENDS ostrel4 ${CMAKE_SOURCE_DIR}/docs/python.md ${CMAKE_SOURCE_DIR}/tools/python_api_pages.py ${OSTREL_MARKDOWN_HTML}
    COMMENT "Writing the Python reference from the program's docstrings"
    VERBATIM)

set(OSTREL_EXAMPLES_STAMP ${CMAKE_BINARY_DIR}/share/python-examples.stamp)
add_custom_command(OUTPUT ${OSTREL_EXAMPLES_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${OSTREL_DOCS_OUTPUT}/python-examples
    COMMAND ${CMAKE_COMMAND} -E make_directory ${OSTREL_DOCS_OUTPUT}/python-examples
    COMMAND ${CMAKE_COMMAND} -E copy ${OSTREL_PYTHON_EXAMPLES} ${OSTREL_DOCS_OUTPUT}/python-examples
    COMMAND ${CMAKE_COMMAND} -E touch ${OSTREL_EXAMPLES_STAMP}
    DEPENDS ${OSTREL_PYTHON_EXAMPLES}
    COMMENT "Copying the Python examples"
    VERBATIM)

add_custom_target(ostrel_docs ALL DEPENDS ${OSTREL_DOCS_OUTPUT}/manual/index.html
    ${OSTREL_DOCS_OUTPUT}/python-api/index.html ${OSTREL_EXAMPLES_STAMP})
add_dependencies(ostrel_app ostrel_docs)

install(DIRECTORY ${OSTREL_DOCS_OUTPUT}/manual ${OSTREL_DOCS_OUTPUT}/python-api ${OSTREL_DOCS_OUTPUT}/python-examples
    DESTINATION ${OSTREL_INSTALL_DATA_DIR})
