# SPDX-License-Identifier: GPL-3.0-or-later
# Configures the project in subproject/, which builds Sondrel inside its
# own, and builds the include checks of the layers and its program's object.
#
#   cmake -DSONDREL_SOURCE=<checkout> -DBINARY=<dir> -DGENERATOR=<generator>
#         -DCOMPILER=<c++> -P build_host.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var SONDREL_SOURCE BINARY GENERATOR COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_host: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${BINARY} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=Release -DSONDREL_SOURCE=${SONDREL_SOURCE}
          -DSONDREL_BUILD_GUI=OFF -DSONDREL_BUILD_TESTS=OFF -DSONDREL_BUILD_BENCH=OFF
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target sondrel_run_includes host_main
  COMMAND_ERROR_IS_FATAL ANY)
