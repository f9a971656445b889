// Positions in texts: lines by number, and every conversion between byte offsets and protocol
// positions (the parsers that read a text line by line only cut it at line feeds).
//
// A position is a zero-based line and a zero-based character on that line (util/range.h). The
// character counts UTF-16 code units, as the editor does, except where a function says it counts
// code points. Lines end at line feeds; a function that drops a carriage return right before a
// line feed says so. Text may be invalid UTF-8: every byte that starts no well-formed sequence
// counts as one code point of one UTF-16 code unit (util/utf8.h). Lines and characters that do
// not fit 32 bits saturate at the largest 32-bit value. Pure functions and plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "util/range.h"
#include "util/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

/// `value`, or the largest 32-bit value when it is larger.
constexpr std::uint32_t saturate_u32(std::uint64_t value) {
  return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

/// Number of UTF-16 code units of `text`.
inline std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++units;
      ++pos;
      continue;
    }
    const utf8::Decoded d = utf8::decode(text, pos);
    units += utf8::utf16_units(d);
    pos += d.size;
  }
  return units;
}

/// How far a walk over whole characters got.
struct Utf16Walk {
  std::size_t bytes; // bytes passed
  std::size_t units; // UTF-16 code units passed
  std::size_t chars; // code points passed
};

/// Walks `text` from its start, one whole character at a time, while fewer than `units` UTF-16
/// code units have been passed and text is left. `units` in the result exceeds the request
/// when the request ends inside a surrogate pair, and falls short of it past the end.
Utf16Walk walk_utf16(std::string_view text, std::size_t units);

/// Number of code points in the first `units` UTF-16 code units of `line`: a character inside a
/// surrogate pair counts as the whole code point, units past the end are not counted.
std::uint32_t utf16_to_code_points(std::string_view line, std::uint32_t units);

/// Byte offset of code point number `index` of `text`; `text.size()` when `index` is at or past
/// the end.
std::size_t code_point_offset(std::string_view text, std::size_t index);

/// Calls `visit(offset)` with the byte offset of every line feed of `text`, in order, while it
/// returns true. Reads sixteen bytes at a time where SSE2 is available: the many short lines of
/// a spec file cost no call each.
template <class Visit> void for_each_line_feed(std::string_view text, Visit visit) {
  const char *const data = text.data();
  const std::size_t size = text.size();
  std::size_t pos = 0;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (; size - pos >= 16; pos += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed)));
    while (mask != 0) {
      if (!visit(pos + static_cast<std::size_t>(__builtin_ctz(mask)))) {
        return;
      }
      mask &= mask - 1;
    }
  }
#endif
  for (; pos < size; ++pos) {
    if (data[pos] == '\n' && !visit(pos)) {
      return;
    }
  }
}

/// One line of a text.
struct Line {
  /// The line without its line feed and without a carriage return right before that feed.
  std::string_view text;
  /// Byte offset where the next line starts, or npos when no line feed ends this one.
  std::size_t next;
};

/// The line that starts at byte `start` of `text` (`start` <= `text.size()`).
Line line_at(std::string_view text, std::size_t start);

/// Byte offset where the line after the one that starts at `start` starts: right after the line
/// feed that ends it, or `text.size()` when none does.
std::size_t next_line(std::string_view text, std::size_t start);

/// The line on which `text` ends when it starts on line `first`: `first` plus its line feeds.
std::uint32_t end_line(std::uint32_t first, std::string_view text);

/// The position of byte `offset` of `text` (clamped to its size), when the text starts at the
/// start of line `first`: the line counts the line feeds before the offset, the character the
/// UTF-16 code units between the last of them and the offset.
Position offset_to_position(std::string_view text, std::size_t offset, std::uint32_t first = 0);

/// Byte offset of `position` in `text`. A line past the last one gives the end of the text; a
/// character past the end of its line gives the line's end (before its line feed: a carriage
/// return there counts as a character of the line). Absent when the character falls inside a
/// surrogate pair.
std::optional<std::size_t> position_to_offset(std::string_view text, Position position);

/// Byte offset in `line` of the character `units` UTF-16 code units from its start. A position
/// inside a surrogate pair gives the end of that character, one past the end gives the end.
inline std::size_t line_offset(std::string_view line, std::uint32_t units) {
  return walk_utf16(line, units).bytes;
}

/// Whether a line read from a `LineIndex` keeps a carriage return right before its line feed.
enum class CarriageReturn : bool { Dropped, Kept };

/// Where each line of a text starts, so that a line is found by its number without scanning the
/// text from its start. Built once per analysed text.
class LineIndex {
public:
  LineIndex() = default;
  /// The index of `text`.
  explicit LineIndex(std::string_view text);

  /// Number of lines of the text (one more than its line feeds), or absent for texts too large
  /// for the index.
  [[nodiscard]] std::optional<std::size_t> size() const {
    return scan_ ? std::nullopt : std::optional<std::size_t>(starts_.size() + 1);
  }

  /// Line `line` of `text` (the text the index was built from), without its line feed and, but
  /// with `CarriageReturn::Kept`, without a carriage return right before that feed. Absent when
  /// the text has fewer lines.
  std::optional<std::string_view> line(std::string_view text, std::uint32_t line,
                                       CarriageReturn cr = CarriageReturn::Dropped) const;

  /// Byte offset of `position` in `text`, as `position_to_offset` gives it.
  std::optional<std::size_t> offset(std::string_view text, Position position) const;

private:
  /// Byte offset where line `line` starts, or absent.
  std::optional<std::size_t> start(std::string_view text, std::uint32_t line) const;

  /// Byte offset of the start of every line after the first; empty for texts too large for
  /// 32-bit offsets, which are then scanned.
  std::vector<std::uint32_t> starts_;
  bool scan_ = false;
};

/// Lines of one text by number, for numbers that mostly grow: each step scans only from the
/// line last asked for, so a walk in document order stays linear in the text.
class LineCursor {
public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  /// Line `number` as `line_at` gives it, or absent when the text has fewer lines.
  std::optional<std::string_view> line(std::uint32_t number);

private:
  std::string_view text_;
  std::uint32_t number_ = 0;
  std::size_t start_ = 0;
};

/// Positions of growing byte offsets of one text (each at the start of a character or at the
/// end), whose characters count code points: the text starts at the start of line `first`, each
/// line feed starts a new line and every other character adds one.
class CodePointCursor {
public:
  CodePointCursor(std::string_view text, std::uint32_t first) : text_(text), line_(first) {}

  /// The position of byte `offset` (clamped to the text); an offset before the one asked for
  /// last gives the last position.
  Position advance_to(std::size_t offset);

private:
  std::string_view text_;
  std::uint64_t line_;
  std::size_t offset_ = 0;
  std::uint64_t breaks_ = 0;
  std::uint64_t column_ = 0;
};

} // namespace quillet
