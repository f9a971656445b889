// The real spec files that tests and benchmarks read: the repository's corpus/ folder and, for
// longer local runs, the folder named by the environment variable QUILLET_EXTRA_CORPUS.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet::corpus {

/// The repository's corpus folder (corpus/ at the top of the source tree).
inline std::filesystem::path dir() { return QUILLET_CORPUS_DIR; }

/// A file of the repository's corpus by name, e.g. `file("kernel.spec")`.
inline std::filesystem::path file(const std::string &name) { return dir() / name; }

/// Every `*.spec` file of the repository's corpus in byte order of the names, followed by those
/// of QUILLET_EXTRA_CORPUS (searched recursively, sorted by path) whose file name is not in the
/// repository's corpus. Throws when either folder cannot be read, so that a mistyped extra
/// corpus fails instead of quietly testing less.
inline std::vector<std::filesystem::path> spec_files() {
  namespace fs = std::filesystem;
  const auto is_spec = [](const fs::directory_entry &entry) {
    std::error_code ec;
    return entry.is_regular_file(ec) && entry.path().extension() == ".spec";
  };
  std::vector<fs::path> own;
  std::error_code ec;
  for (fs::directory_iterator it(dir(), ec), end; !ec && it != end; it.increment(ec))
    if (is_spec(*it))
      own.push_back(it->path());
  if (ec || own.empty())
    throw std::runtime_error("no spec files in " + dir().string());
  std::sort(own.begin(), own.end());

  const char *extra_dir = std::getenv("QUILLET_EXTRA_CORPUS");
  if (extra_dir == nullptr || *extra_dir == '\0')
    return own;
  std::set<std::string> names;
  for (const fs::path &path : own)
    names.insert(path.filename().string());
  std::vector<fs::path> extra;
  for (fs::recursive_directory_iterator it(extra_dir, ec), end; !ec && it != end; it.increment(ec))
    if (is_spec(*it) && !names.contains(it->path().filename().string()))
      extra.push_back(it->path());
  if (ec || !fs::is_directory(extra_dir))
    throw std::runtime_error(std::string("QUILLET_EXTRA_CORPUS: cannot read the folder ") +
                             extra_dir);
  std::sort(extra.begin(), extra.end());
  own.insert(own.end(), extra.begin(), extra.end());
  return own;
}

} // namespace quillet::corpus
