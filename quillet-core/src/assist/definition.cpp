// Go to definition: the first piece of a line that names a defined macro.
#include <string_view>

#include "assist/assist.h"

namespace quillet {

std::optional<Location> definition(const Status &status, std::uint32_t line) {
  const std::optional<std::string_view> text =
      status.dynamic.file.lines.line(status.dynamic.file.text, line);
  if (!text) {
    return std::nullopt;
  }
  constexpr std::string_view separators = "\t\n %()={}";
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find_first_of(separators, start);
    if (end == std::string_view::npos) {
      end = text->size();
    }
    if (end > start) {
      if (const Macro *found = status.macros.find(text->substr(start, end - start))) {
        return Location{found->uri, found->range};
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

} // namespace quillet
