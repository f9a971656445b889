// Running a program in a test and collecting what it printed.
#pragma once

#include <string>
#include <vector>

namespace quillet::testing {

struct RunResult {
  int status = -1; // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

/// Runs `argv` (argv[0] is a path) in `cwd` with extra environment entries "KEY=VALUE".
RunResult run(const std::vector<std::string> &argv, const std::string &cwd = ".",
              const std::vector<std::string> &env = {});

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);

/// A fresh empty directory under the system's temporary directory, removed by the destructor.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

} // namespace quillet::testing
