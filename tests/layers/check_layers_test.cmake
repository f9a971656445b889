cmake_minimum_required(VERSION 3.25)
# The layer check itself: each wrong arrow in a small tree of its own fails it, and the arrows
# that the layers may take pass. Run with -DCHECK=<check_layers.cmake> -DWORK_DIR=<scratch>.
set(wrong
  "quillet-core/src/util/a.h|protocol/encode.h"
  "quillet-core/src/model/a.cpp|transport/json.h"
  "quillet-core/src/assist/a.cpp|server/backend.h"
  "quillet-server/src/transport/a.h|server/backend.h"
  "quillet-server/src/transport/a.cpp|protocol/window.h"
  "quillet-server/src/transport/a.cpp|model/config.h"
  "quillet-server/src/protocol/a.h|server/client.h"
  "quillet-server/src/protocol/a.cpp|transport/connection.h"
  "quillet-check/src/a.cpp|transport/json.h")
set(allowed
  "quillet-server/src/protocol/a.h|assist/assist.h"
  "quillet-server/src/server/a.cpp|transport/connection.h"
  "quillet-server/src/server/a.cpp|protocol/encode.h"
  "quillet-server/src/transport/a.h|support/threading.h"
  "quillet-check/src/a.cpp|protocol/encode.h"
  "quillet-core/src/util/a.h|model/config.h")

set(failures "")
foreach(expect_failure IN ITEMS TRUE FALSE)
  if(expect_failure)
    set(cases ${wrong})
  else()
    set(cases ${allowed})
  endif()
  foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 include)
    set(tree ${WORK_DIR}/layers-case)
    file(REMOVE_RECURSE ${tree})
    file(MAKE_DIRECTORY ${tree}/quillet-core/src/model ${tree}/quillet-core/src/assist
      ${tree}/quillet-core/src/util)
    file(WRITE ${tree}/${file} "#pragma once\n\n#include <string>\n\n#include \"${include}\"\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(expect_failure AND result EQUAL 0)
      list(APPEND failures "not caught: ${file} including ${include}")
    elseif(NOT expect_failure AND NOT result EQUAL 0)
      list(APPEND failures "refused: ${file} including ${include}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR}/layers-case)

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
