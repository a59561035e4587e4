# The project's QML modules.

# zv_add_qml_module(<target> URI <uri> [<further qt_add_qml_module arguments>])
# Makes <target> a static library that is the QML module <uri>, version 1.0. Its files are
# compiled into resources under the prefix that Qt 6.4 looks for modules in by default, and
# laid out in the build tree's QML folder under the URI's path, where qmlcachegen and qmllint
# find the project's other modules: the QML compiler then checks bindings against their types.
function(zv_add_qml_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI" "")
  string(REPLACE "." "/" path ${arg_URI})
  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${arg_URI}
    VERSION 1.0
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${path}
    RESOURCE_PREFIX /qt-project.org/imports
    IMPORT_PATH ${CMAKE_BINARY_DIR}/qml
    ${arg_UNPARSED_ARGUMENTS})
endfunction()
