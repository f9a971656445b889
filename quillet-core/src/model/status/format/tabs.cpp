// Indentation check: computes the normal layout of a document and offers it as a whole-document
// replacement when the text differs from it.
#include "model/status/format/tabs.h"

#include <cstdint>
#include <limits>

#include "model/status/format/heredoc.h"
#include "util/position.h"
#include "util/utf8.h"

namespace quillet::formatting {

namespace {

constexpr std::string_view kMessage =
    "Файл содержит некорректные отступы. Приведение к стандарту: 4 пробела, LF, без хвостов.";
constexpr std::string_view kTitle = "Привести документ к стандарту (4 пробела, LF, без хвостов)";
constexpr std::size_t kTabWidth = 4;
constexpr std::size_t kIndentUnit = 4;

constexpr bool is_ascii_blank(char ch) { return (ch >= '\t' && ch <= '\r') || ch == ' '; }

/// True for an ASCII character that is not white space.
constexpr bool is_ascii_content(char ch) {
  return static_cast<unsigned char>(ch) < 0x80 && !is_ascii_blank(ch);
}

/// Appends `line` in normal form: indentation rounded up to whole steps, content trimmed. White
/// space after a final backslash is kept (without a carriage return at the very end, which a
/// line feed would turn into a line end): it is escaped, and dropping it would turn the
/// backslash into a line continuation.
void append_line(std::string &out, std::string_view line) {
  // Most lines start and end with a character that is neither white space nor outside ASCII:
  // no indentation, nothing to trim, nothing after a final backslash. They are kept as they are.
  if (!line.empty() && is_ascii_content(line.front()) && is_ascii_content(line.back())) {
    out.append(line);
    return;
  }
  std::size_t width = 0;
  for (const char ch : line) {
    if (ch == '\t') {
      width += kTabWidth;
    } else if (ch == ' ') {
      width += 1;
    } else {
      break;
    }
  }
  const std::string_view content = utf8::trim(line);
  if (content.empty()) {
    return;
  }
  const std::size_t level = (width + kIndentUnit - 1) / kIndentUnit;
  out.append(level * kIndentUnit, ' ');
  out.append(content);
  if (content.back() == '\\') {
    std::string_view escaped =
        line.substr(static_cast<std::size_t>(content.data() - line.data()) + content.size());
    while (!escaped.empty() && escaped.back() == '\r') {
      escaped.remove_suffix(1);
    }
    out.append(escaped);
  }
}

/// Appends the lines that start in [`from`, `to`) of `text`, where `to` is the start of a line
/// or the end of the text: re-indented and trimmed, or for `Kept` (a here-document's body and
/// terminator lines: data) as they are but for the carriage returns of their line ends. Lines
/// after the first one of the document are preceded by a line feed. A run of lines that are
/// their own normal form, each with its line feed, is copied in one piece.
template <bool Kept>
void append_lines(std::string &out, std::string_view text, std::size_t from, std::size_t to,
                  bool &first) {
  std::size_t run = std::string_view::npos; // start of the run of lines kept as they are
  const auto end_run = [&](std::size_t run_end) {
    if (run == std::string_view::npos) {
      return;
    }
    if (!first) {
      out.push_back('\n');
    }
    first = false;
    out.append(text.substr(run, run_end - run));
    run = std::string_view::npos;
  };
  std::size_t start = from;
  while (start < to) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    if constexpr (!Kept) {
      if (end < text.size() && !line.empty() && is_ascii_content(line.front()) &&
          is_ascii_content(line.back())) {
        if (run == std::string_view::npos) {
          run = start;
        }
        start = next;
        continue;
      }
      end_run(start - 1); // the run's last line feed separates it from this line
    }
    // A carriage return before the line feed belongs to the line end. It is Unicode white
    // space too, so the trim would drop it anyway; folding it here keeps that explicit.
    if (end < text.size() && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      if constexpr (Kept) {
        while (!line.empty() && line.back() == '\r') {
          line.remove_suffix(1);
        }
      }
    }
    if (!first) {
      out.push_back('\n');
    }
    first = false;
    if constexpr (Kept) {
      out.append(line);
    } else {
      append_line(out, line);
    }
    start = next;
  }
  end_run(start - 1);
}

/// True when every line that starts in [`from`, `to`) is its own normal form; `to` is the start
/// of a line, and every line of the range ends with a line feed. A line that ends with a
/// carriage return never is one: the normal form drops it.
template <bool Kept>
bool lines_in_normal_form(std::string_view text, std::size_t from, std::size_t to,
                          std::string &scratch) {
  bool normal = true;
  std::size_t start = from;
  for_each_line_feed(text.substr(from, to - from), [&](std::size_t feed) {
    const std::string_view line = text.substr(start, from + feed - start);
    start = from + feed + 1;
    if (line.empty()) {
      return true;
    }
    if (line.back() == '\r') {
      normal = false;
      return false;
    }
    if constexpr (!Kept) {
      // Indented by whole steps of blanks, first and last characters ASCII and not blank:
      // the line is its own normal form. Anything else is rewritten and compared.
      std::size_t blanks = 0;
      while (blanks < line.size() && line[blanks] == ' ') {
        ++blanks;
      }
      const bool plain = blanks < line.size() && blanks % kIndentUnit == 0 &&
                         is_ascii_content(line[blanks]) && is_ascii_content(line.back());
      if (!plain) {
        scratch.clear();
        append_line(scratch, line);
        if (scratch != line) {
          normal = false;
          return false;
        }
      }
    }
    return true;
  });
  return normal;
}

} // namespace

bool in_normal_form(std::string_view text) {
  // The normal form ends with exactly one line feed after a line (or is a lone line feed).
  if (text.empty() || text.back() != '\n' || text.ends_with("\n\n")) {
    return false;
  }
  std::string scratch;
  std::size_t start = 0;
  for (const HereDocument &document : here_documents(text)) {
    if (!lines_in_normal_form<false>(text, start, document.begin, scratch) ||
        !lines_in_normal_form<true>(text, document.begin, document.end, scratch)) {
      return false;
    }
    start = document.end;
  }
  return lines_in_normal_form<false>(text, start, text.size(), scratch);
}

std::string normal_form(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  bool first = true;
  std::size_t start = 0;
  for (const HereDocument &document : here_documents(text)) {
    append_lines<false>(out, text, start, document.begin, first);
    append_lines<true>(out, text, document.begin, document.end, first);
    start = document.end;
  }
  append_lines<false>(out, text, start, text.size(), first);
  while (!out.empty() && out.back() == '\n') {
    out.pop_back();
  }
  out.push_back('\n');
  return out;
}

CheckResult tabs(std::string_view text) {
  if (in_normal_form(text)) {
    return {};
  }
  std::string normal = normal_form(text);
  Diagnostic diagnostic{.range = {},
                        .severity = Severity::Information,
                        .message = std::string(kMessage),
                        .source = "quillet-server",
                        .kind = FindingKind::Layout};
  constexpr Position kFarEnd{.line = std::numeric_limits<std::uint32_t>::max(), .character = 0};
  CheckResult result;
  result.add_fixed(std::move(diagnostic), kTitle, "source", FixKind::Layout,
                   TextEdit{.range = {.start = {}, .end = kFarEnd}, .new_text = std::move(normal)},
                   true);
  return result;
}

} // namespace quillet::formatting
