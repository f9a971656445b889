// Files in tests: a temporary directory removed with everything below it when the object goes
// away, and reading and writing a whole file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillet::testing {

/// Writes `content` to `path`, replacing what was there.
inline void write_file(const std::filesystem::path &path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

/// The whole content of `path`; empty, with a test failure, when it cannot be opened.
inline std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A fresh empty directory under the system's temporary directory, removed with everything
/// below it by the destructor.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::filesystem::path &path() const { return root_; }
  /// `relative` below the root.
  std::filesystem::path operator/(const std::filesystem::path &relative) const {
    return root_ / relative;
  }

  /// Writes `content` to `relative` below the root, creating parent directories.
  std::filesystem::path write(const std::filesystem::path &relative,
                              std::string_view content) const {
    std::filesystem::path target = root_ / relative;
    std::filesystem::create_directories(target.parent_path());
    write_file(target, content);
    return target;
  }

private:
  std::filesystem::path root_;
};

} // namespace quillet::testing
