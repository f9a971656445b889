// Cursor positions written into test texts: a "^" marks the place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quillet::testing {

/// `annotated` without its first "^", and the character of the "^" in UTF-16 code units
/// (counted here by hand from the UTF-8 lead bytes, independently of the code under test). For
/// a one-line text.
inline std::pair<std::string, std::uint32_t> cursor(std::string_view annotated) {
  const std::size_t at = annotated.find('^');
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < at; ++i) {
    const auto byte = static_cast<unsigned char>(annotated[i]);
    if ((byte & 0xC0U) != 0x80U) {
      units += byte >= 0xF0U ? 2U : 1U;
    }
  }
  std::string text(annotated.substr(0, at));
  text += annotated.substr(at + 1);
  return {text, units};
}

} // namespace quillet::testing
