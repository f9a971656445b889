// Test helper: a default document state analysed from a text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/status/status.h"

namespace quillet::testing {

inline constexpr const char *test_uri = "file:///test.spec";

inline Status analyse(std::string text) {
  Status status = Status::make_default();
  status.update(test_uri, std::move(text));
  return status;
}

/// The diagnostics of the parse and the macro check, without those of the formatting checks.
inline std::vector<Diagnostic> parse_diagnostics(const Status &status) {
  std::vector<Diagnostic> found;
  for (const Diagnostic &diagnostic : status.dynamic.diagnostics) {
    if (diagnostic.source != "quillet-server") {
      found.push_back(diagnostic);
    }
  }
  return found;
}

inline Range range(std::uint32_t line, std::uint32_t start, std::uint32_t end) {
  return Range{{line, start}, {line, end}};
}

} // namespace quillet::testing
