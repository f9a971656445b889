// Helpers shared by the fuzz targets: a private scratch directory per process and the failure
// report that makes libFuzzer keep the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace quillet::fuzz {

/// A directory of this process's own under TMPDIR (or /tmp), created on the first call.
inline const std::filesystem::path &scratch_dir() {
  static const std::filesystem::path dir = [] {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillet-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::filesystem::path(pattern);
  }();
  return dir;
}

/// Reports a broken property and aborts, so that libFuzzer saves the input as a crash.
[[noreturn]] inline void fail(const char *what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz property failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void check(bool ok, const char *what, std::string_view detail = {}) {
  if (!ok)
    fail(what, detail);
}

} // namespace quillet::fuzz
