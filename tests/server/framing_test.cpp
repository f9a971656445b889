// Framing of the input stream: a table of byte streams against the frames and outcomes read,
// each replayed in one piece and byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "transport/framing.h"

namespace quillet::transport {
namespace {

// Replays `input` through a FrameReader whose source hands out at most `chunk` bytes per call, and
// records each outcome as a string. It keeps reading after frames and errors, and stops after
// "truncated" or "end".
std::vector<std::string> read_all(const std::string &input, std::size_t chunk) {
  std::size_t offset = 0;
  FrameReader reader([&](char *data, std::size_t size) -> std::ptrdiff_t {
    // The smallest of the requested size, the chunk and the bytes left. It becomes 0 once every
    // byte has been handed out.
    const std::size_t n = std::min({size, chunk, input.size() - offset});
    std::copy_n(input.data() + offset, n, data);
    offset += n;
    return static_cast<std::ptrdiff_t>(n);
  });
  std::vector<std::string> out;
  // Caps the run at 100 outcomes, so a reader that never ends fails the test instead of hanging.
  // Each table case needs at most four.
  for (int guard = 0; guard < 100; ++guard) {
    ReadResult r = reader.next();
    switch (r.kind) {
    case ReadResult::Kind::Frame:
      out.push_back("frame:" + r.body);
      // Every frame body must carry at least 64 bytes of spare capacity beyond its size.
      EXPECT_GE(r.body.capacity(), r.body.size() + 64);
      continue;
    case ReadResult::Kind::Error:
      // Any error other than the three named ones is recorded as "too-large".
      out.push_back(r.error == FrameError::MalformedHeader ? "malformed"
                    : r.error == FrameError::MissingLength ? "missing"
                    : r.error == FrameError::InvalidLength ? "invalid"
                                                           : "too-large");
      // After an error the reader is expected to skip the bad frame and go on, so reading
      // continues.
      continue;
    case ReadResult::Kind::Truncated:
      out.push_back("truncated");
      // This leaves the switch, not the loop, and falls through to the final check and return
      // below.
      break;
    case ReadResult::Kind::End:
      out.push_back("end");
      break;
    }
    // Once ended, a further call must still give End and not a new frame or error.
    EXPECT_EQ(reader.next().kind, ReadResult::Kind::End); // stays ended
    return out;
  }
  ADD_FAILURE() << "reader did not end";
  return out;
}

struct Case {
  const char *name;
  std::string input;
  std::vector<std::string> expected;
};

// Each case is checked on the list of outcomes it produces.
TEST(Framing, TableOfStreams) {
  const std::string ok = "Content-Length: 2\r\n\r\n[]";
  // A broken frame followed by `ok` must give its error and then "frame:[]", which shows the
  // reader resumes at the next header. A stream cut off mid-frame ends at "truncated" with nothing
  // after it.
  const std::vector<Case> cases{
      {"empty input", "", {"end"}},
      {"one frame", "Content-Length: 2\r\n\r\n{}", {"frame:{}", "end"}},
      {"two frames", "Content-Length: 2\r\n\r\n{}" + ok, {"frame:{}", "frame:[]", "end"}},
      {"zero length", "Content-Length: 0\r\n\r\n" + ok, {"frame:", "frame:[]", "end"}},
      {"other headers ignored",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}",
       {"frame:{}", "end"}},
      {"name case and blanks", "content-LENGTH:\t 2 \r\n\r\n{}", {"frame:{}", "end"}},
      {"equal duplicates", "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", {"frame:{}", "end"}},
      {"body holds CRLF", "Content-Length: 6\r\n\r\n{\r\n\r\n}", {"frame:{\r\n\r\n}", "end"}},
      {"bare LF line end", "Content-Length: 2\n\n{}" + ok, {"malformed", "frame:[]", "end"}},
      {"CR without LF", "Content-Length: 2\rX\r\n\r\n{}" + ok, {"malformed", "frame:[]", "end"}},
      {"line without colon", "Garbage\r\n\r\n{}" + ok, {"malformed", "frame:[]", "end"}},
      {"missing length", "Content-Type: x\r\n\r\n{}" + ok, {"missing", "frame:[]", "end"}},
      {"non-numeric length", "Content-Length: abc\r\n\r\n{}" + ok, {"invalid", "frame:[]", "end"}},
      {"negative length", "Content-Length: -2\r\n\r\n{}" + ok, {"invalid", "frame:[]", "end"}},
      {"plus sign", "Content-Length: +2\r\n\r\n{}" + ok, {"invalid", "frame:[]", "end"}},
      {"trailing junk", "Content-Length: 2x\r\n\r\n{}" + ok, {"invalid", "frame:[]", "end"}},
      {"hex", "Content-Length: 0x2\r\n\r\n{}" + ok, {"invalid", "frame:[]", "end"}},
      {"empty value", "Content-Length:\r\n\r\n{}" + ok, {"invalid", "frame:[]", "end"}},
      {"conflicting duplicates",
       "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}" + ok,
       {"invalid", "frame:[]", "end"}},
      {"over the cap", "Content-Length: 67108865\r\n\r\n{}" + ok, {"too-large", "frame:[]", "end"}},
      {"beyond 64 bits",
       "Content-Length: 99999999999999999999999\r\n\r\n{}" + ok,
       {"too-large", "frame:[]", "end"}},
      {"header block too long", std::string(9000, 'a') + ok, {"malformed", "frame:[]", "end"}},
      {"error at the end of input", "Content-Length: x\r\n\r\n{}", {"invalid", "end"}},
      {"body cut short", "Content-Length: 10\r\n\r\n{}", {"truncated"}},
      {"header cut short", ok + "Content-Len", {"frame:[]", "truncated"}},
      {"header block unfinished", ok + "Content-Length: 2\r\n", {"frame:[]", "truncated"}},
      {"length one byte short, then a good frame",
       "Content-Length: 2\r\n\r\n{}}" + ok,
       {"frame:{}", "malformed", "frame:[]", "end"}},
      {"leftover bytes before the next header",
       "Content-Length: 1\r\n\r\n[1]]content-length: 2\r\n\r\n{}",
       {"frame:[", "malformed", "frame:{}", "end"}},
      {"leftover bytes, then another header line",
       "xyzContent-Type: a\r\nContent-Length: 2\r\n\r\n{}",
       {"frame:{}", "end"}},
  };
  for (const Case &c : cases) {
    // Chunks of 1 and 7 bytes split headers and bodies at every point. 1 << 20 covers each whole
    // input in one read, since the longest is about 9000 bytes.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + " / chunk " + std::to_string(chunk));
      EXPECT_EQ(read_all(c.input, chunk), c.expected);
    }
  }
}

TEST(Framing, LargeBodyIsReadWhole) {
  const std::string body(300000, 'x');
  // A 300000-byte body delivered in 4096-byte reads must come back as one frame.
  const auto frames = read_all("Content-Length: 300000\r\n\r\n" + body, 4096);
  // The two results are the frame and "end".
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], "frame:" + body);
}

TEST(Framing, ReadErrorEndsTheStream) {
  // The source fails with -1 on its first call. The reader reports End, not an error or a
  // truncation.
  FrameReader reader([](char *, std::size_t) -> std::ptrdiff_t { return -1; });
  EXPECT_EQ(reader.next().kind, ReadResult::Kind::End);
}

} // namespace
} // namespace quillet::transport
