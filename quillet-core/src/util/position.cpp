// Positions in texts: line lookup and the conversions between byte offsets and positions.
#include "util/position.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quillet {

namespace {

/// The byte offset of `character` UTF-16 units into the line [start, end) of `text`, absent
/// inside a surrogate pair; a character past the end gives the end.
std::optional<std::size_t> offset_in_line(std::string_view text, std::size_t start, std::size_t end,
                                          std::uint32_t character) {
  // The walk stops at the first character that reaches `character` units, so passing it means the
  // target lies inside a surrogate pair. For "😀x" and character 1, the walk passes 4 bytes and 2
  // units, and 2 > 1 gives absent. For "ab" and character 5, it stops at the end with 2 units and
  // gives the line's end.
  const Utf16Walk walk = walk_utf16(text.substr(start, end - start), character);
  if (walk.units > character) {
    return std::nullopt;
  }
  return start + walk.bytes;
}

/// The end of the line that starts at `start`: its line feed, or the end of the text.
std::size_t feed_or_end(std::string_view text, std::size_t start) {
  const std::size_t feed = text.find('\n', start);
  return feed == std::string_view::npos ? text.size() : feed;
}

} // namespace

Utf16Walk walk_utf16(std::string_view text, std::size_t units) {
  Utf16Walk walk{0, 0, 0};
  // Each step passes a whole character, so `bytes` always lands at a character start or at the
  // end.
  while (walk.bytes < text.size() && walk.units < units) {
    const utf8::Decoded d = utf8::decode(text, walk.bytes);
    walk.bytes += d.size;
    walk.units += utf8::utf16_units(d);
    ++walk.chars;
  }
  return walk;
}

std::uint32_t utf16_to_code_points(std::string_view line, std::uint32_t units) {
  // At most `units` characters are passed, so the count fits.
  return static_cast<std::uint32_t>(walk_utf16(line, units).chars);
}

std::size_t code_point_offset(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  // Each step skips one code point by its UTF-8 length; running off the end returns `text.size()`.
  for (; index > 0 && pos < text.size(); --index) {
    pos += utf8::char_len(text, pos);
  }
  return pos;
}

Line line_at(std::string_view text, std::size_t start) {
  const std::size_t feed = text.find('\n', start);
  if (feed == std::string_view::npos) {
    return {text.substr(start), std::string_view::npos};
  }
  std::size_t end = feed;
  if (end > start && text[end - 1] == '\r') {
    --end;
  }
  return {text.substr(start, end - start), feed + 1};
}

std::size_t next_line(std::string_view text, std::size_t start) {
  const std::size_t feed = text.find('\n', start);
  return feed == std::string_view::npos ? text.size() : feed + 1;
}

std::uint32_t end_line(std::uint32_t first, std::string_view text) {
  // The count is kept in 64 bits so that adding it to `first` cannot wrap before it saturates.
  const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return saturate_u32(std::uint64_t{first} + feeds);
}

Position offset_to_position(std::string_view text, std::size_t offset, std::uint32_t first) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  return Position{end_line(first, before), saturate_u32(utf16_length(before.substr(line_start)))};
}

std::optional<std::size_t> position_to_offset(std::string_view text, Position position) {
  std::size_t line_start = 0;
  for (std::uint32_t l = 0; l < position.line; ++l) {
    const std::size_t feed = text.find('\n', line_start);
    if (feed == std::string_view::npos) {
      // A line past the last one gives the end of the text rather than absent.
      return text.size();
    }
    line_start = feed + 1;
  }
  return offset_in_line(text, line_start, feed_or_end(text, line_start), position.character);
}

LineIndex::LineIndex(std::string_view text) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    scan_ = true;
    return;
  }
  for_each_line_feed(text, [this](std::size_t feed) {
    // feed + 1 fits 32 bits because the text is shorter than UINT32_MAX.
    starts_.push_back(static_cast<std::uint32_t>(feed + 1));
    return true;
  });
  starts_.shrink_to_fit();
}

std::optional<std::size_t> LineIndex::start(std::string_view text, std::uint32_t line) const {
  std::size_t start = 0;
  if (scan_) {
    for (std::uint32_t i = 0; i < line; ++i) {
      const std::size_t feed = text.find('\n', start);
      if (feed == std::string_view::npos) {
        return std::nullopt;
      }
      start = feed + 1;
    }
  } else if (line > 0) {
    // As with line(): line == starts_.size() is the line after the last feed, read from
    // starts_.back().
    if (line > starts_.size()) {
      return std::nullopt;
    }
    start = starts_[line - 1];
  }
  if (start > text.size()) {
    return std::nullopt;
  }
  return start;
}

std::optional<std::string_view> LineIndex::line(std::string_view text, std::uint32_t line,
                                                CarriageReturn cr) const {
  const std::optional<std::size_t> at = start(text, line);
  if (!at) {
    return std::nullopt;
  }
  if (cr == CarriageReturn::Kept) {
    // Kept cuts only at the line feed, so a trailing carriage return stays in the line.
    return text.substr(*at, feed_or_end(text, *at) - *at);
  }
  return line_at(text, *at).text;
}

std::optional<std::size_t> LineIndex::offset(std::string_view text, Position position) const {
  const std::optional<std::size_t> at = start(text, position.line);
  if (!at) {
    // An unknown line gives the end of the text, matching position_to_offset.
    return text.size();
  }
  return offset_in_line(text, *at, feed_or_end(text, *at), position.character);
}

std::optional<std::string_view> LineCursor::line(std::uint32_t number) {
  // Asking for an earlier line restarts from the text's start, so a walk that goes backward costs
  // a rescan.
  if (number < number_) {
    number_ = 0;
    start_ = 0;
  }
  while (number_ < number) {
    const std::size_t feed = text_.find('\n', start_);
    if (feed == std::string_view::npos) {
      return std::nullopt;
    }
    start_ = feed + 1;
    ++number_;
  }
  // number_ and start_ stay at the line reached, so the next call continues from there.
  return line_at(text_, start_).text;
}

Position CodePointCursor::advance_to(std::size_t offset) {
  // Clamping keeps the loop from reading past the text.
  offset = std::min(offset, text_.size());
  while (offset_ < offset) {
    if (text_[offset_] == '\n') {
      ++breaks_;
      column_ = 0;
      ++offset_;
    } else {
      // The min stops offset_ at the requested offset when that offset falls inside a character,
      // such as a truncated sequence. That character still adds one to the column.
      offset_ += std::min(utf8::char_len(text_, offset_), offset - offset_);
      ++column_;
    }
  }
  // Line and column are summed in 64 bits, then saturated.
  return Position{saturate_u32(line_ + breaks_), saturate_u32(column_)};
}

} // namespace quillet
