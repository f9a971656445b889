// The descriptors this process holds open, to show that a path through the code leaks none.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>

namespace quillet::testing {

/// How many descriptors are open in this process (the one that lists them counted too, the
/// same on every call).
inline std::size_t open_descriptors() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(
      std::distance(begin(entries), std::filesystem::directory_iterator()));
}

} // namespace quillet::testing
