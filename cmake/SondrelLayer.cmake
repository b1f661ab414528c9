# sondrel_layer(NAME <target> SOURCES <files...> ALLOWED <prefixes...> [LINKS <targets...>])
#
# One layer of the library as a static library, sources listed explicitly.
# Before it is compiled, its sources are checked for includes of project
# headers outside ALLOWED (the layer's own and the ones below it): a
# wrong-way include fails the build with the file and the header named.
function(sondrel_layer)
  cmake_parse_arguments(L "" "NAME" "SOURCES;ALLOWED;LINKS" ${ARGN})
  list(TRANSFORM L_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE absolute)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${L_NAME}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${L_NAME} "-DALLOWED=${L_ALLOWED}" -DROOT=${CMAKE_SOURCE_DIR}
            "-DFILES=${absolute}" -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DEPENDS ${absolute} ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    COMMENT "Checking the includes of the ${L_NAME} layer" VERBATIM)
  add_custom_target(${L_NAME}_includes DEPENDS ${stamp})
  add_library(${L_NAME} STATIC ${L_SOURCES})
  add_dependencies(${L_NAME} ${L_NAME}_includes)
  target_include_directories(${L_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  if(L_LINKS)
    target_link_libraries(${L_NAME} PUBLIC ${L_LINKS})
  endif()
  # The sources with their folder, for builds that compile them again (fuzz).
  set_property(GLOBAL APPEND PROPERTY SONDREL_LIBRARY_SOURCES ${absolute})
endfunction()
