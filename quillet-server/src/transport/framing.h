// Reading Content-Length framed messages from a byte stream.
//
// Header lines end with "\r\n"; the header block ends with an empty line. The one header read is
// Content-Length (name compared case-insensitively, value: decimal digits only, optionally
// surrounded by blanks, consumed whole by std::from_chars); every other header is ignored.
// Outcomes of bad input:
// - a header line with a bare "\n" or "\r", a line without ":", a header block over 8 KiB,
//   a missing, non-numeric, negative or conflicting Content-Length, or a length above the body
//   cap (64 MiB): one FrameError result; the reader then skips to the next "Content-Length:"
//   in the stream and goes on from there;
// - a header line with other bytes before "Content-Length:" (what is left over after a frame
//   whose length was too short): one MalformedHeader result, then reading resumes at that
//   header, so the message it starts is read;
// - end of input inside a header block or a body: Truncated; the partial message is discarded;
// - end of input between messages: End.
// Not thread-safe: one reader thread owns a FrameReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillet::transport {

/// Largest accepted message body in bytes.
inline constexpr std::size_t max_body_size = std::size_t{64} << 20;
/// Largest accepted header block in bytes.
inline constexpr std::size_t max_header_size = std::size_t{8} << 10;

/// OutOfMemory: the body could not be allocated; it was read and skipped.
enum class FrameError { MalformedHeader, MissingLength, InvalidLength, TooLarge, OutOfMemory };

struct ReadResult {
  enum class Kind { Frame, Error, Truncated, End };
  Kind kind = Kind::End;
  /// The body of a Frame. Its capacity leaves room for a JSON parser's padding.
  std::string body;
  FrameError error = FrameError::MalformedHeader;
};

class FrameReader {
public:
  /// Reads up to `size` bytes into `data`; returns the count, 0 at end of input, < 0 on an
  /// unrecoverable error (treated as end of input). Retrying on EINTR is the source's task.
  using Source = std::function<std::ptrdiff_t(char *data, std::size_t size)>;

  explicit FrameReader(Source source, std::size_t body_cap = max_body_size,
                       std::size_t padding = 64);

  /// The next frame or outcome. After End or Truncated every call returns End.
  ReadResult next();

private:
  ReadResult read_one();
  bool fill();                 // reads more bytes into buffer_; false at end of input
  bool resynchronise();        // skips to the next "Content-Length:"; false at end of input
  bool skip(std::size_t size); // discards `size` body bytes; false at end of input
  ReadResult fail(FrameError error);

  Source source_;
  std::size_t body_cap_;
  std::size_t padding_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  bool resync_ = false;
  bool finished_ = false;
};

} // namespace quillet::transport
