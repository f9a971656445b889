# Installs a build tree into a fresh prefix and checks the result: exactly the two programs in the
# prefix's bin/, both running from there.
# Usage: cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -P check_install.cmake
foreach(var BUILD_DIR PREFIX)
  if(NOT ${var})
    message(FATAL_ERROR "check_install: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${log}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected bin/quillet-check bin/quillet-server)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files: '${installed}', expected '${expected}'")
endif()

execute_process(COMMAND "${PREFIX}/bin/quillet-check" --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "[0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "installed quillet-check --version: status ${rc}, output '${out}${err}'")
endif()

# One initialize request and the end of input: the installed server answers and exits with 0.
set(body "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":{}}}")
string(LENGTH "${body}" length)
file(WRITE "${PREFIX}.input" "Content-Length: ${length}\r\n\r\n${body}")
execute_process(COMMAND "${PREFIX}/bin/quillet-server" INPUT_FILE "${PREFIX}.input"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
file(REMOVE "${PREFIX}.input")
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"name\":\"quillet-server\"")
  message(FATAL_ERROR "installed quillet-server: status ${rc}, output '${out}${err}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")
