# The files that carry the release version outside the build agree with project(VERSION):
# the packaging spec file (Version tag, newest changelog entry, tarball name), the VS Code
# extension's manifest and lock file, and the file names in README.md.
# Usage: cmake -DVERSION=x.y.z -DSOURCE_DIR=<repository> -P check_version.cmake
cmake_minimum_required(VERSION 3.25)

set(problems "")
macro(expect file what found)
  if(NOT "${found}" STREQUAL "${VERSION}")
    string(APPEND problems "  ${file}: ${what} is '${found}'\n")
  endif()
endmacro()

# Every "quillet-1.2.3" or "quillet-server-1.2.3" (tarball, directory and package file names).
function(check_named file)
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX MATCHALL "quillet(-server)?-[0-9]+(\\.[0-9]+)+" names "${text}")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^quillet(-server)?-" "" found "${name}")
    expect("${file}" "the version in '${name}'" "${found}")
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

set(spec packaging/quillet-server.spec)
file(STRINGS "${SOURCE_DIR}/${spec}" lines)
set(tag "")
set(changelog "")
set(in_changelog FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Version:[ \t]*([^ \t]*)")
    set(tag "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^%changelog")
    set(in_changelog TRUE)
  elseif(in_changelog AND changelog STREQUAL "" AND line MATCHES "^\\*.* - ([^ -]+)-[^ -]+$")
    set(changelog "${CMAKE_MATCH_1}")
  endif()
endforeach()
expect(${spec} "the Version tag" "${tag}")
expect(${spec} "the version of the newest changelog entry" "${changelog}")
check_named(${spec})

foreach(file editors/vscode/package.json editors/vscode/package-lock.json)
  file(READ "${SOURCE_DIR}/${file}" json)
  string(JSON found ERROR_VARIABLE error GET "${json}" version)
  expect(${file} "\"version\"" "${found}")
endforeach()
file(READ "${SOURCE_DIR}/editors/vscode/package-lock.json" json)
string(JSON found ERROR_VARIABLE error GET "${json}" packages "" version)
expect(editors/vscode/package-lock.json "packages[\"\"].version" "${found}")

check_named(README.md)

if(problems)
  message(FATAL_ERROR "The project's version is ${VERSION} (project() in CMakeLists.txt), but:\n"
    "${problems}Give every one of them the version of CMakeLists.txt.")
endif()
message(STATUS "Every versioned file names ${VERSION}")
