// Running a program in a test and collecting what it printed; the file helpers with it.
#pragma once

#include <string>
#include <vector>

#include "files.h"

namespace quillet::testing {

struct RunResult {
  int status = -1; // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

/// Runs `argv` (argv[0] is a path) in `cwd` with extra environment entries "KEY=VALUE".
RunResult run(const std::vector<std::string> &argv, const std::string &cwd = ".",
              const std::vector<std::string> &env = {});

} // namespace quillet::testing
