// Diagnostics shared by several analysers, and the single-use macro replacement.
#include "model/diagnostic/messages.h"

#include <algorithm>

#include "util/utf8.h"

namespace quillet {

Diagnostic macros_deficiency_arguments(std::string_view name, Range range) {
  std::string message = "Недостаточно аргумаентов в макросе: '";
  message += name;
  message += '\'';
  return Diagnostic{range, Severity::Error, message, SharedText(), FindingKind::MissingArguments,
                    false};
}

std::string replace_macro(std::string_view text, const Type &use, std::string_view value) {
  const std::size_t begin = utf8::char_offset(text, use.range.start.character);
  const std::size_t end = std::max(begin, utf8::char_offset(text, use.range.end.character));
  const std::string_view trimmed = utf8::trim(value);
  std::string result;
  result.reserve(text.size() - (end - begin) + trimmed.size());
  result.append(text.substr(0, begin));
  result.append(trimmed);
  result.append(text.substr(end));
  return result;
}

} // namespace quillet
