# Fails when a source file of one layer includes a project header of a layer
# above it. Run as a script at build time, before the layer's library:
#
#   cmake -DLAYER=<name> -DALLOWED=<prefix;prefix...> -DROOT=<source dir>
#         -DFILES=<file;file...> [-DSTAMP=<file>] -P CheckLayerIncludes.cmake
#
# A project header is one under segy/, trace/ or app/ (quoted includes); it
# may be included only when its path starts with one of ALLOWED. System and
# library headers (<...>) are not looked at.
foreach(var LAYER ALLOWED ROOT FILES)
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
    if(NOT header MATCHES "^(segy|trace|app)/")
      continue() # a header beside the file, or not the project's
    endif()
    set(ok FALSE)
    foreach(prefix IN LISTS ALLOWED)
      string(FIND "${header}" "${prefix}" at)
      if(at EQUAL 0)
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      file(RELATIVE_PATH shown "${ROOT}" "${file}")
      string(APPEND wrong "\n  ${shown}: #include \"${header}\"")
    endif()
  endforeach()
endforeach()

if(wrong)
  message(FATAL_ERROR "The ${LAYER} layer includes headers of layers above it "
                      "(it may include only ${ALLOWED}):${wrong}")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
