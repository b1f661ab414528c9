# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles a source of one line, #include "HEADER", with a target's include
# folders, and checks that the compiler finds the header (EXPECT=found) or
# stops at it as not found (EXPECT=missing). Run by ctest:
#
#   cmake -DCOMPILER=<c++> -DINCLUDES=<dir|dir...> -DIMPLICIT=<dir;dir...>
#         -DHEADER=<folder/X.h> -DEXPECT=found|missing -DWORK=<dir>
#         -P header_visibility.cmake
#
# INCLUDES is joined with | (a ; would split the argument on its way through
# ctest). The compiler's own folders (IMPLICIT) are left out, as CMake leaves
# them out of a target's flags: -I/usr/include would hide the C++ library's
# wrappers of the C headers.
cmake_minimum_required(VERSION 3.25)
foreach(var COMPILER INCLUDES HEADER EXPECT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "header_visibility: ${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags)
foreach(dir IN LISTS includes)
  if(dir AND NOT dir IN_LIST IMPLICIT)
    list(APPEND flags -I${dir})
  endif()
endforeach()

string(JOIN " " shown ${flags})
string(MAKE_C_IDENTIFIER "${HEADER}" stem)
set(source ${WORK}/${stem}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${source}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)

if(EXPECT STREQUAL "missing")
  string(REGEX REPLACE "([.+])" "\\\\\\1" quoted "${HEADER}")
  if(status EQUAL 0 OR NOT out MATCHES "${quoted}: No such file")
    message(FATAL_ERROR "${HEADER} was expected not to be found with ${shown}; the compiler "
                        "exited with ${status}:\n${out}")
  endif()
elseif(EXPECT STREQUAL "found")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} was expected to compile with ${shown}; the compiler "
                        "exited with ${status}:\n${out}")
  endif()
else()
  message(FATAL_ERROR "header_visibility: EXPECT is found or missing, not ${EXPECT}")
endif()
