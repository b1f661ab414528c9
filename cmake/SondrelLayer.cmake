# SPDX-License-Identifier: GPL-3.0-or-later
# The project's folders that hold a layer's headers, as they are included
# ("format/ByteOrder.h", "window/Form1.h"). The layers of the library live in
# src/<folder>/, the front ends in apps/<folder>/.
set(SONDREL_LAYER_FOLDERS format trace file run chart clean window CACHE INTERNAL
    "Folders of project headers the include check looks at")

# The warnings every target of the project is compiled with: the layers,
# their tests, the benchmarks and the fuzzers. A target asks for them (and
# for the language level) with sondrel_compile_settings(), rather than through
# global flags, so that a project that builds Sondrel inside its own keeps its
# own flags and gets none of these.
add_library(sondrel_warnings INTERFACE)
target_compile_options(sondrel_warnings INTERFACE -Wall -Wextra -Wpedantic
                       $<$<BOOL:${SONDREL_WERROR}>:-Werror>)

# C++20 without compiler extensions, and the project's warnings. A library
# passes the language level on (its headers need C++20 of whoever includes
# them); the warnings stay its own.
function(sondrel_compile_settings target)
  target_link_libraries(${target} PRIVATE sondrel_warnings)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_compile_features(${target} PRIVATE cxx_std_20)
  else()
    target_compile_features(${target} PUBLIC cxx_std_20)
  endif()
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
endfunction()

# The include folder of the layer declared in the current source folder:
# <build>/include/<folder>/ holding nothing but a link <folder> to the
# source folder. A target given it (and the ones of the layers it links)
# finds "<folder>/X.h" for those folders and for no other, so a header of a
# layer above it is not found by the compiler at all. src/ and apps/
# themselves are never include folders: they hold every layer.
function(sondrel_layer_include_dir folder_out dir_out)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  get_property(staged GLOBAL PROPERTY SONDREL_STAGED_${folder})
  if(staged AND NOT staged STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "Two layers are included as \"${folder}/\": ${staged} and "
                        "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set_property(GLOBAL PROPERTY SONDREL_STAGED_${folder} ${CMAKE_CURRENT_SOURCE_DIR})
  set(dir ${PROJECT_BINARY_DIR}/include/${folder})
  set(link ${dir}/${folder})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
    if(NOT target STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      file(REMOVE ${link}) # a build tree reused for a checkout elsewhere
    endif()
  endif()
  if(NOT IS_SYMLINK ${link})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  endif()
  set(${folder_out} ${folder} PARENT_SCOPE)
  set(${dir_out} ${dir} PARENT_SCOPE)
endfunction()

# sondrel_layer(NAME <target> [EXECUTABLE] [CORE] SOURCES <files...>
#               ALLOWED <folders...> [LINKS <targets...>])
#
# Every target of the project is built through here: one layer, or one front
# end, its sources listed explicitly and all in the folder it is declared in.
# A library (the default) or, with EXECUTABLE, a program.
#
# Two guards keep a layer from including a layer above it. The compiler's:
# the target sees only its own folder's include folder and, through LINKS,
# the ones of the layers below it, so such an include is not found. And
# before it is compiled, its sources are checked for includes of project
# headers outside ALLOWED, plain folder names (the layer's own and the ones
# below it): a wrong-way include fails the build with the file and the header
# named. ALLOWED must name exactly the layer folders LINKS makes visible, so
# the two guards cannot drift apart.
# CORE marks the Qt-free library layers, which the fuzz build compiles again.
function(sondrel_layer)
  cmake_parse_arguments(L "EXECUTABLE;CORE" "NAME" "SOURCES;ALLOWED;LINKS" ${ARGN})
  list(TRANSFORM L_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE absolute)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${L_NAME}.includes-checked)
  set(check ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${L_NAME} "-DALLOWED=${L_ALLOWED}" "-DFOLDERS=${SONDREL_LAYER_FOLDERS}"
            -DROOT=${PROJECT_SOURCE_DIR} "-DFILES=${absolute}" -DSTAMP=${stamp}
            -P ${check}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DEPENDS ${absolute} ${check}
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
  sondrel_compile_settings(${L_NAME})

  # Its own folder and, through the linked layers (PUBLIC, so transitively),
  # the folders below it; a library passes them on to whoever links it.
  sondrel_layer_include_dir(folder include_dir)
  target_include_directories(${L_NAME} ${scope} ${include_dir})
  if(L_LINKS)
    target_link_libraries(${L_NAME} ${scope} ${L_LINKS})
  endif()

  # The folders it sees: its own and what each layer it links sees.
  set(seen ${folder})
  foreach(link IN LISTS L_LINKS)
    if(TARGET ${link})
      get_target_property(below ${link} SONDREL_FOLDERS_SEEN)
      if(below)
        list(APPEND seen ${below})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES seen)
  set_target_properties(${L_NAME} PROPERTIES SONDREL_FOLDERS_SEEN "${seen}")
  # Of those, the layers' folders, which the include check knows.
  string(REPLACE ";" "|" folders_regex "${SONDREL_LAYER_FOLDERS}")
  set(seen_layers ${seen})
  list(FILTER seen_layers INCLUDE REGEX "^(${folders_regex})$")
  set(allowed ${L_ALLOWED})
  list(SORT seen_layers)
  list(SORT allowed)
  if(NOT seen_layers STREQUAL allowed)
    string(JOIN "/, " allowed_shown ${allowed})
    string(JOIN "/, " seen_shown ${seen_layers})
    message(FATAL_ERROR "${L_NAME}: ALLOWED names ${allowed_shown}/, but its own folder and "
                        "LINKS let it include ${seen_shown}/")
  endif()

  if(L_CORE)
    set_property(GLOBAL APPEND PROPERTY SONDREL_LIBRARY_SOURCES ${absolute})
    set_property(GLOBAL APPEND PROPERTY SONDREL_LIBRARY_INCLUDE_DIRS ${include_dir})
  endif()
endfunction()
