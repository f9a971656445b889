// The macro grammar's uses together with their byte spans, for callers that edit the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/macros/parser.h"

namespace quillet::macros {

/// One macro use and the bytes of the text it occupies.
struct Use {
  Type type;
  std::size_t begin = 0; ///< byte offset of its '%'
  std::size_t end = 0;   ///< byte offset just past the form
};

/// The same uses as `parse`, each with its byte span in `text`.
std::vector<Use> scan(std::uint32_t line, std::string_view text);

} // namespace quillet::macros
