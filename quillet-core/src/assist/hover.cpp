// Hover: Markdown documentation of the macro use or keyword at the cursor.
#include <string>
#include <string_view>

#include "assist/assist.h"
#include "model/meta/meta.h"
#include "util/position.h"
#include "util/uri.h"
#include "util/utf8.h"

namespace quillet {
namespace {

constexpr std::string_view book_icon = "\U0001F4D8";
constexpr std::string_view label_icon = "\U0001F3F7\uFE0F";

bool token_char(char32_t c) {
  switch (c) {
  case U'{':
  case U'}':
  case U'(':
  case U')':
  case U'%':
  case U',':
    return false;
  default:
    return !utf8::is_white_space(c);
  }
}

/// The token at byte offset `cb` of `line`: a `%{...}` use whose closing brace is at or just
/// before the cursor, else the run of token characters around the cursor (possibly empty).
std::string_view token_at(std::string_view line, std::size_t cb) {
  const std::size_t open = line.substr(0, cb).rfind("%{");
  if (open != std::string_view::npos) {
    const std::size_t close = line.find('}', open);
    if (close != std::string_view::npos && cb <= close + 1) {
      return line.substr(open, close - open + 1);
    }
  }
  std::size_t start = 0;
  for (std::size_t at = 0; at < cb;) {
    const utf8::Decoded point = utf8::decode(line, at);
    at += point.size;
    if (!token_char(point.value)) {
      start = at;
    }
  }
  std::size_t end = cb;
  while (end < line.size()) {
    const utf8::Decoded point = utf8::decode(line, end);
    if (!token_char(point.value)) {
      break;
    }
    end += point.size;
  }
  return line.substr(start, end - start);
}

/// The first white-space separated word of `line`, or an empty view.
std::string_view first_word(std::string_view line) {
  std::size_t at = 0;
  while (const std::size_t len = utf8::space_at(line, at)) {
    at += len;
  }
  std::size_t end = at;
  while (end < line.size() && utf8::space_at(line, end) == 0) {
    end += utf8::char_len(line, end);
  }
  return line.substr(at, end - at);
}

/// The keyword a line's first word names: trailing colons, then trailing digits removed, cut
/// at the first parenthesis ("Source1:" and "Summary(ru):" give "Source" and "Summary").
std::string_view keyword_of(std::string_view word) {
  while (!word.empty() && word.back() == ':') {
    word.remove_suffix(1);
  }
  while (!word.empty() && word.back() >= '0' && word.back() <= '9') {
    word.remove_suffix(1);
  }
  word = word.substr(0, word.find('('));
  return utf8::trim(word);
}

std::string keyword_hover(const Meta &entry, std::string_view icon) {
  std::string text;
  text += book_icon;
  text += ' ';
  text += icon;
  text += " **`";
  text += entry.name;
  text += "` \u2014 ";
  text += entry.label;
  text += "**\n\n---\n\n";
  text += utf8::trim(entry.description);
  text += "\n\n**Пример:**\n```spec\n";
  text += utf8::trim(entry.example);
  text += "\n```";
  return text;
}

std::string hover_macro(const Macro &definition, std::string_view name) {
  std::string text = "\U0001F9E9 **Макрос** `%{";
  text += name;
  text += "}`\n\n---\n\n**Значение:** `";
  for (const char c : definition.value) {
    if (c == '`' || c == '{' || c == '}') {
      text += '\\';
    }
    text += c;
  }
  text += "`\n\n**Файл:** `";
  text += uri::path_of(definition.uri);
  text += "` (строка `";
  text += std::to_string(saturate_u32(std::uint64_t{definition.range.start.line} + 1));
  text += "`)\n";
  return text;
}

} // namespace

std::optional<std::string> hover(const Status &status, Position position) {
  const std::optional<std::string_view> line =
      status.dynamic.file.lines.line(status.dynamic.file.text, position.line);
  if (!line) {
    return std::nullopt;
  }
  const std::size_t cb = line_offset(*line, position.character);
  const std::string_view token = token_at(*line, cb);
  if (!token.empty()) {
    if (token.size() > 2 && token.starts_with("%{") && token.ends_with("}")) {
      const std::string_view name = token.substr(2, token.size() - 3);
      if (const Macro *definition = status.macros.find(name)) {
        return hover_macro(*definition, name);
      }
    }
    if (const Meta *entry = meta::find(token)) {
      return keyword_hover(*entry, book_icon);
    }
    if (token.starts_with('%')) {
      const std::string_view name = token.substr(1);
      if (const Macro *definition = status.macros.find(name)) {
        return hover_macro(*definition, name);
      }
    }
  }
  const std::string_view word = first_word(*line);
  if (word.empty()) {
    return std::nullopt;
  }
  if (const Meta *entry = meta::find(keyword_of(word))) {
    return keyword_hover(*entry, label_icon);
  }
  return std::nullopt;
}

} // namespace quillet
