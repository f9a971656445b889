// Test helper: a default document state analysed from a text.
#pragma once

#include <string>
#include <utility>

#include "model/status/status.h"

namespace quillet::testing {

inline constexpr const char *test_uri = "file:///test.spec";

inline Status analyse(std::string text) {
  Status status = Status::make_default();
  status.update(test_uri, std::move(text));
  return status;
}

inline Range range(std::uint32_t line, std::uint32_t start, std::uint32_t end) {
  return Range{{line, start}, {line, end}};
}

} // namespace quillet::testing
