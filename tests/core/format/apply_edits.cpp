// Test helper applying LSP text edits; see apply_edits.h.
#include "core/format/apply_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace quillet::testing {

namespace {

// One line of the text as byte offsets: start is its first byte and end is the offset of its
// terminator, or the text size for the last line.
struct Line {
  std::size_t start = 0;
  std::size_t end = 0; // before the terminator
};

// Splits at "\r\n", "\n" or "\r", with "\r\n" counted as one terminator. A trailing terminator
// still adds a final empty line, so "a\n" gives {0,1} and {2,2}, and an empty text gives one empty
// line. A position on the line after the last feed therefore resolves to the text's end.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back({start, i});
      // Skipping the "\n" of a "\r\n" keeps it from closing a second, empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
      start = i + 1;
    }
  }
  lines.push_back({start, text.size()});
  return lines;
}

// Turns an LSP position into a byte offset. It walks the line's UTF-8 sequences and counts UTF-16
// units; a character past the line's end stops at line.end.
std::size_t offset_of(std::string_view text, const std::vector<Line> &lines, Position position) {
  if (position.line >= lines.size()) {
    return text.size();
  }
  const Line line = lines[position.line];
  std::size_t pos = line.start;
  std::size_t units = 0;
  while (pos < line.end && units < position.character) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    // The lead byte alone gives the sequence length. A four-byte sequence is a code point above
    // U+FFFF and takes two UTF-16 units: in "a😀b", character 3 passes 'a' (1 unit) and the emoji
    // (2 units) and lands on byte 5, the 'b'.
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    units += length == 4 ? 2 : 1;
    // min keeps a truncated sequence from stepping past the terminator.
    pos = std::min(line.end, pos + length);
  }
  // Overshoot happens only when a four-byte sequence carries the count from below the target to
  // above it: character 2 in "a😀" ends at 3 units.
  if (units > position.character) {
    ADD_FAILURE() << "position " << position.line << ":" << position.character
                  << " lies inside a surrogate pair";
  }
  return pos;
}

} // namespace

std::string apply_edits(std::string_view text, const std::vector<TextEdit> &edits) {
  const std::vector<Line> lines = split_lines(text);
  struct Span {
    std::size_t start;
    std::size_t end;
    // Points into the caller's edits, which must outlive the loop below; every offset refers to
    // the original text.
    const std::string *new_text;
  };
  std::vector<Span> spans;
  for (const TextEdit &edit : edits) {
    const std::size_t start = offset_of(text, lines, edit.range.start);
    const std::size_t end = offset_of(text, lines, edit.range.end);
    if (end < start) {
      ADD_FAILURE() << "edit range ends before it starts";
      continue;
    }
    spans.push_back({start, end, &edit.new_text});
  }
  // stable_sort keeps edits with equal starts in their given order, so two insertions at one point
  // appear as listed.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span &a, const Span &b) { return a.start < b.start; });
  std::string result;
  std::size_t done = 0;
  for (const Span &span : spans) {
    // done is the end of the last applied span. A span starting before it overlaps and is skipped;
    // one starting exactly at done, such as an insertion right after a replacement, is applied.
    if (span.start < done) {
      ADD_FAILURE() << "overlapping edits";
      continue;
    }
    result.append(text.substr(done, span.start - done));
    result.append(*span.new_text);
    done = span.end;
  }
  result.append(text.substr(done));
  return result;
}

// Copies title, kind and flags, then the diagnostics that findings.fixed_by names and the edits
// that findings.edits_of gives, so the result no longer refers to findings.
FullAction full(const Findings &findings, const CodeAction &action) {
  FullAction out{.title = action.title.str(),
                 .kind = std::string(action.kind),
                 .fix = action.fix,
                 .diagnostics = {},
                 .edits = {},
                 .is_preferred = action.is_preferred};
  for (const std::uint32_t index : findings.fixed_by(action)) {
    // at() throws on an index beyond the diagnostics instead of reading past them.
    out.diagnostics.push_back(findings.diagnostics.at(index));
  }
  const std::span<const TextEdit> edits = findings.edits_of(action);
  out.edits.assign(edits.begin(), edits.end());
  return out;
}

FullFindings full(const Findings &findings) {
  FullFindings out{.diagnostics = findings.diagnostics, .actions = {}};
  for (const CodeAction &action : findings.actions) {
    out.actions.push_back(full(findings, action));
  }
  return out;
}

std::string apply_action(std::string_view text, const FullAction &action) {
  return apply_edits(text, action.edits);
}

} // namespace quillet::testing
