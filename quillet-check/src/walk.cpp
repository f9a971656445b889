/*
 * Turns one command-line path into spec files. A path that is not a directory is taken as it is
 * once its status can be read. A directory is walked recursively, and its *.spec entries are
 * sorted and then appended to `found.files`. Failures go to `found.errors` and links left out on
 * purpose go to `found.skipped`, so the caller can report them and go on.
 */
#include "walk.h"

#include <algorithm>
#include <filesystem>

namespace quillet::check {
namespace fs = std::filesystem;

namespace {

/// Whether `inner` (canonical) is `root` (canonical) or lies below it.
bool inside(const fs::path &root, const fs::path &inner) {
  // Compares the two paths component by component: `inner` is inside only if it holds every
  // component of `root` in the same order, so /a/b with /a/b/x.spec gives true, but /a/b with /a
  // gives false.
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (i == inner.end() || *r != *i)
      return false;
  }
  return true;
}

} // namespace

void collect(const std::string &path, Found &found) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec) {
    found.errors.push_back(path + ": " + ec.message());
    return;
  }
  if (!fs::is_directory(status)) {
    found.files.push_back(path);
    return;
  }
  const fs::path root = fs::canonical(path, ec);
  if (ec) {
    found.errors.push_back(path + ": " + ec.message());
    return;
  }
  std::vector<std::string> files;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    found.errors.push_back(path + ": " + ec.message());
    return;
  }
  // An increment error ends the walk, but the files found so far are still sorted and kept.
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      found.errors.push_back(path + ": " + ec.message());
      break;
    }
    if (it->path().extension() != ".spec")
      continue;
    std::error_code fec;
    if (it->is_symlink(fec)) {
      const fs::path target = fs::canonical(it->path(), fec);
      if (fec || !fs::is_regular_file(target, fec))
        continue;
      if (!inside(root, target)) {
        found.skipped.push_back(it->path().string() + ": symbolic link to a file outside " + path +
                                "; not followed");
        continue;
      }
      files.push_back(it->path().string());
    } else if (it->is_regular_file(fec)) {
      files.push_back(it->path().string());
    }
  }
  // Only this directory's files are sorted, so entries added to `found` by earlier calls keep
  // their order.
  std::sort(files.begin(), files.end());
  found.files.insert(found.files.end(), files.begin(), files.end());
}

} // namespace quillet::check
