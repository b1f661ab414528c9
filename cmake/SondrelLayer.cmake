# SPDX-License-Identifier: GPL-3.0-or-later
# The project's folders that hold a layer's headers, as they are included
# ("format/ByteOrder.h", "window/Form1.h"). The layers of the library live in
# src/<folder>/, the front ends in apps/<folder>/.
set(SONDREL_LAYER_FOLDERS format trace file run chart clean window CACHE INTERNAL
    "Folders of project headers the include check looks at")

# sondrel_layer(NAME <target> [EXECUTABLE] [CORE] SOURCES <files...>
#               ALLOWED <folders...> [LINKS <targets...>])
#
# Every target of the project is built through here: one layer, or one front
# end, its sources listed explicitly and all in the folder it is declared in.
# A library (the default) or, with EXECUTABLE, a program. Before it is
# compiled, its sources are checked for includes of project headers outside
# ALLOWED, plain folder names (the layer's own and the ones below it): a
# wrong-way include fails the build with the file and the header named.
# CORE marks the Qt-free library layers, which the fuzz build compiles again.
function(sondrel_layer)
  cmake_parse_arguments(L "EXECUTABLE;CORE" "NAME" "SOURCES;ALLOWED;LINKS" ${ARGN})
  list(TRANSFORM L_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE absolute)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${L_NAME}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${L_NAME} "-DALLOWED=${L_ALLOWED}" "-DFOLDERS=${SONDREL_LAYER_FOLDERS}"
            -DROOT=${CMAKE_SOURCE_DIR} "-DFILES=${absolute}" -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DEPENDS ${absolute} ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    COMMENT "Checking the includes of ${L_NAME}" VERBATIM)
  add_custom_target(${L_NAME}_includes DEPENDS ${stamp})
  if(L_EXECUTABLE)
    add_executable(${L_NAME} ${L_SOURCES})
    set(scope PRIVATE)
  else()
    add_library(${L_NAME} STATIC ${L_SOURCES})
    set(scope PUBLIC)
  endif()
  add_dependencies(${L_NAME} ${L_NAME}_includes)
  # Headers are included by their folder: src/ holds the library's layers,
  # apps/ the front ends.
  target_include_directories(${L_NAME} ${scope} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/apps)
  if(L_LINKS)
    target_link_libraries(${L_NAME} ${scope} ${L_LINKS})
  endif()
  if(L_CORE)
    set_property(GLOBAL APPEND PROPERTY SONDREL_LIBRARY_SOURCES ${absolute})
  endif()
endfunction()
