// Content-Length framing: header parsing, body reading and resynchronisation after bad headers.
#include "transport/framing.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace quillet::transport {

namespace {

constexpr std::string_view length_name = "content-length";
constexpr std::size_t chunk_size = std::size_t{64} * 1024;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == y; });
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

/// Offset of the first "Content-Length:" (any letter case) in `text`, or npos.
std::size_t find_length_header(std::string_view text) {
  static constexpr std::string_view target = "content-length:";
  for (std::size_t i = 0; i + target.size() <= text.size(); ++i)
    if (equals_ci(text.substr(i, target.size()), target))
      return i;
  return std::string_view::npos;
}

} // namespace

FrameReader::FrameReader(Source source, std::size_t body_cap, std::size_t padding)
    : source_(std::move(source)), body_cap_(body_cap), padding_(padding) {}

bool FrameReader::fill() {
  // Only appends, so positions into buffer_ survive a call.
  if (ended_)
    return false;
  const std::size_t old = buffer_.size();
  buffer_.resize(old + chunk_size);
  const std::ptrdiff_t got = source_(buffer_.data() + old, chunk_size);
  if (got <= 0) {
    buffer_.resize(old);
    ended_ = true;
    return false;
  }
  buffer_.resize(old + static_cast<std::size_t>(got));
  return true;
}

bool FrameReader::resynchronise() {
  constexpr std::size_t target_size = std::string_view("content-length:").size();
  for (;;) {
    const std::string_view rest(buffer_.data() + pos_, buffer_.size() - pos_);
    const std::size_t found = find_length_header(rest);
    if (found != std::string_view::npos) {
      pos_ += found;
      return true;
    }
    // Keep a tail that may begin a match split across reads.
    const std::size_t i = rest.size() >= target_size ? rest.size() - target_size + 1 : 0;
    buffer_.erase(0, pos_ + i);
    pos_ = 0;
    if (!fill())
      return false;
  }
}

bool FrameReader::skip(std::size_t size) {
  const std::size_t buffered = std::min(size, buffer_.size() - pos_);
  pos_ += buffered;
  size -= buffered;
  char chunk[4096];
  while (size > 0) {
    const std::ptrdiff_t got = ended_ ? 0 : source_(chunk, std::min(size, sizeof chunk));
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

ReadResult FrameReader::fail(FrameError error) {
  resync_ = true;
  ReadResult result;
  result.kind = ReadResult::Kind::Error;
  result.error = error;
  return result;
}

ReadResult FrameReader::next() {
  if (finished_)
    return {};
  ReadResult result = read_one();
  if (result.kind == ReadResult::Kind::End || result.kind == ReadResult::Kind::Truncated) {
    finished_ = true;
    buffer_.clear();
    pos_ = 0;
  }
  return result;
}

ReadResult FrameReader::read_one() {
  ReadResult truncated;
  truncated.kind = ReadResult::Kind::Truncated;
  if (resync_) {
    resync_ = false;
    if (!resynchronise())
      return {};
  }

  // Drop consumed bytes only when they outnumber the rest, so compaction costs amortised
  // constant time per byte however many small messages share one read. Indices into buffer_
  // stay valid within this call: fill() only appends.
  if (pos_ > 0 && pos_ >= buffer_.size() - pos_) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }

  // Header block.
  std::optional<std::uint64_t> length;
  bool invalid_length = false;
  const std::size_t block_start = pos_;
  for (;;) {
    // Find the end of the current line in the buffered bytes.
    std::size_t eol = std::string::npos;
    std::size_t scan = pos_;
    for (;;) {
      const std::size_t i = buffer_.find_first_of("\r\n", scan);
      if (i != std::string::npos) {
        if (buffer_[i] == '\n') {
          pos_ = i + 1;
          return fail(FrameError::MalformedHeader);
        }
        if (i + 1 < buffer_.size()) {
          if (buffer_[i + 1] != '\n') {
            pos_ = i + 1;
            return fail(FrameError::MalformedHeader);
          }
          eol = i;
          break;
        }
        scan = i; // "\r" at the end of the buffered bytes: need one more byte
      } else {
        scan = buffer_.size();
      }
      if (scan - block_start > max_header_size) {
        pos_ = block_start + 1;
        return fail(FrameError::MalformedHeader);
      }
      if (!fill())
        return buffer_.size() > block_start ? truncated : ReadResult{};
    }
    if (eol - block_start > max_header_size) {
      pos_ = block_start + 1;
      return fail(FrameError::MalformedHeader);
    }
    const std::string_view line(buffer_.data() + pos_, eol - pos_);
    pos_ = eol + 2;
    if (line.empty())
      break;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      return fail(FrameError::MalformedHeader);
    if (!equals_ci(line.substr(0, colon), length_name)) {
      // Bytes left over from a frame whose length was too short run into the next header:
      // "}Content-Length: 2". Resume at the header so that the next message is not lost.
      const std::size_t header = find_length_header(line);
      if (header != std::string_view::npos) {
        pos_ = static_cast<std::size_t>(line.data() - buffer_.data()) + header;
        return fail(FrameError::MalformedHeader);
      }
      continue;
    }
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    std::uint64_t parsed = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (value.empty() || ec == std::errc::result_out_of_range) {
      if (!value.empty() &&
          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        length = UINT64_MAX; // all digits but too large: over the cap
        continue;
      }
      invalid_length = true;
    } else if (ec != std::errc() || end != value.data() + value.size() ||
               (length && *length != parsed)) {
      invalid_length = true; // not a number, or two different lengths
    } else {
      length = parsed;
    }
  }
  if (invalid_length)
    return fail(FrameError::InvalidLength);
  if (!length)
    return fail(FrameError::MissingLength);
  if (*length > body_cap_)
    return fail(FrameError::TooLarge);

  // Body.
  const auto size = static_cast<std::size_t>(*length);
  ReadResult result;
  result.kind = ReadResult::Kind::Frame;
  try {
    result.body.reserve(size + padding_);
  } catch (const std::bad_alloc &) {
    // This message fails alone: its body is skipped, so the next one is read as usual.
    if (!skip(size))
      return truncated;
    result.kind = ReadResult::Kind::Error;
    result.error = FrameError::OutOfMemory;
    return result;
  }
  std::size_t filled = std::min(size, buffer_.size() - pos_);
  result.body.append(buffer_, pos_, filled);
  pos_ += filled;
  // Sized once (within the reserved capacity), then filled read by read: a large body arrives
  // in many reads, and growing it per read would clear the rest of it every time.
  result.body.resize(size);
  while (filled < size) {
    const std::ptrdiff_t got = ended_ ? 0 : source_(result.body.data() + filled, size - filled);
    if (got <= 0) {
      ended_ = true;
      return truncated;
    }
    filled += static_cast<std::size_t>(got);
  }
  return result;
}

} // namespace quillet::transport
