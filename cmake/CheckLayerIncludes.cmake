# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file of one layer includes a project header of a layer
# above it. Run as a script at build time, before the layer is compiled:
#
#   cmake -DLAYER=<name> -DALLOWED=<folder;folder...> -DFOLDERS=<folder;...>
#         -DROOT=<source dir> -DFILES=<file;file...> [-DSTAMP=<file>]
#         -P CheckLayerIncludes.cmake
#
# A project header is a quoted include whose first folder is one of FOLDERS
# (format/, trace/, file/, run/, chart/, clean/, window/); it may be included
# only when that folder is one of ALLOWED. System and library headers (<...>)
# and headers beside the file are not looked at.
cmake_minimum_required(VERSION 3.25) # IN_LIST, in script mode too
foreach(var LAYER ALLOWED FOLDERS ROOT FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckLayerIncludes: ${var} is not set")
  endif()
endforeach()

set(wrong "")
foreach(file IN LISTS FILES)
  if(NOT IS_ABSOLUTE "${file}")
    set(file "${ROOT}/${file}")
  endif()
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(NOT header MATCHES "^([^/]+)/")
      continue() # a header beside the file
    endif()
    set(folder "${CMAKE_MATCH_1}")
    if(NOT folder IN_LIST FOLDERS)
      continue() # not a layer's header
    endif()
    if(NOT folder IN_LIST ALLOWED)
      file(RELATIVE_PATH shown "${ROOT}" "${file}")
      string(APPEND wrong "\n  ${shown}: #include \"${header}\"")
    endif()
  endforeach()
endforeach()

if(wrong)
  string(REPLACE ";" "/, " allowed "${ALLOWED}")
  message(FATAL_ERROR "${LAYER} includes headers of layers above it "
                      "(it may include only ${allowed}/):${wrong}")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
