// Finding the spec files that the command line names.
#pragma once

#include <string>
#include <vector>

namespace quillet::check {

struct Found {
  std::vector<std::string> files;
  /// Paths that could not be examined, with the reason ("PATH: reason").
  std::vector<std::string> errors;
  /// Entries left out on purpose, with the reason ("PATH: reason").
  std::vector<std::string> skipped;
};

/// The spec files named by `path`: the path itself when it is not a directory (a symbolic link
/// given here is followed), or every *.spec below a directory, sorted. Inside a directory,
/// symbolic links to directories are not followed, and a symbolic link to a file counts only
/// when its target lies inside the directory.
void collect(const std::string &path, Found &found);

} // namespace quillet::check
