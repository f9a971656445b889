# corpus/README.md lists every spec file of corpus/ on a line of its own ("- `name.spec`: why"),
# and every file it lists is there.
# Usage: cmake -DCORPUS_DIR=<repository>/corpus -P check_readme.cmake
cmake_minimum_required(VERSION 3.25)

file(GLOB present RELATIVE "${CORPUS_DIR}" "${CORPUS_DIR}/*.spec")
file(STRINGS "${CORPUS_DIR}/README.md" lines)
set(listed "")
foreach(line IN LISTS lines)
  if(line MATCHES "^- `([^`]+\\.spec)`")
    list(APPEND listed "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(problems "")
foreach(name IN LISTS present)
  if(NOT name IN_LIST listed)
    string(APPEND problems "  ${name}: in corpus/ but not listed in corpus/README.md\n")
  endif()
endforeach()
foreach(name IN LISTS listed)
  if(NOT name IN_LIST present)
    string(APPEND problems "  ${name}: listed in corpus/README.md but not in corpus/\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "corpus/README.md and the files of corpus/ disagree:\n${problems}")
endif()
