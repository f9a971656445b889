cmake_minimum_required(VERSION 3.25)
# The include arrows between the layers point one way only:
#   transport (JSON-RPC) and protocol (wire shapes) below the server layer, the analysis library
#   below protocol, and nothing of the server's threads in the analysis library.
# Every #include "dir/..." line of a layer's sources is checked against the folders that layer
# must not reach. Run with -DSOURCE_DIR=<root of the tree>.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The folders of the analysis library, as they appear in include lines.
file(GLOB analysis_children LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/quillet-core/src
  ${SOURCE_DIR}/quillet-core/src/*)
set(analysis "")
foreach(child IN LISTS analysis_children)
  if(IS_DIRECTORY ${SOURCE_DIR}/quillet-core/src/${child})
    list(APPEND analysis ${child})
  endif()
endforeach()

list(JOIN analysis "," analysis)

# layer folder | folders it must not include
set(rules
  "quillet-core/src|server,transport,protocol,support"
  "quillet-server/src/protocol|server,transport,support"
  "quillet-server/src/transport|server,protocol,${analysis}"
  "quillet-server/src/support|server,protocol,transport,${analysis}"
  "quillet-check/src|server,transport,support")

set(violations "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(GET parts 1 forbidden)
  string(REPLACE "," ";" forbidden "${forbidden}")
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
      string(REGEX MATCH "^[^/]+/" head "${path}")
      string(REGEX REPLACE "/$" "" head "${head}")
      if(head AND head IN_LIST forbidden)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
        list(APPEND violations "${shown}: #include \"${path}\" (${layer} must not include ${head}/)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "Include arrows going the wrong way:\n${text}")
endif()
