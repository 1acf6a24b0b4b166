# The host program asks the loader for the C library alone: every other
# library it uses is linked in or opened at first use, since each shared
# library the loader maps costs every start its mappings, relocations and
# dirtied pages. QEL names the program.
execute_process(COMMAND readelf -d ${QEL} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${QEL} failed: ${rc}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${out}")
set(extra)
foreach(entry ${needed})
  string(REGEX REPLACE "Shared library: \\[([^]]*)\\]" "\\1" name "${entry}")
  if(NOT name MATCHES "^(libc|libm|ld-linux[^.]*)\\.so")
    list(APPEND extra ${name})
  endif()
endforeach()
if(extra)
  message(FATAL_ERROR "qel needs shared libraries beside the C library: ${extra}")
endif()
message("needed: ${needed}")
