# cmake -DMODULE=<path to velmidi.mox> -P check_exports.cmake
# Fails unless the module's defined dynamic symbols are exactly mox_CreateInstance.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}: ${errors}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
  list(APPEND names ${name})
endforeach()
if(NOT names STREQUAL "mox_CreateInstance")
  message(FATAL_ERROR "velmidi.mox exports [${names}], expected only mox_CreateInstance")
endif()
message(STATUS "velmidi.mox exports mox_CreateInstance alone")
