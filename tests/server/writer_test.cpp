// The writer of framed messages: a body made in pieces goes out as the same frame as when
// made whole, messages handed over meanwhile follow it intact, and a maker that fails or
// changes its mind still leaves the frames after it intact.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "transport/writer.h"
#include "util/unique_fd.h"

namespace quillet::transport {
namespace {

/// Everything written through a writer on a pipe, read while it is written.
class Output {
public:
  Output() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_.reset(fds[0]);
    write_.reset(fds[1]);
    drain_ = std::thread([this] {
      char chunk[65536];
      for (;;) {
        const ssize_t n = ::read(read_.get(), chunk, sizeof chunk);
        if (n <= 0)
          return;
        text_.append(chunk, static_cast<std::size_t>(n));
      }
    });
  }
  int fd() const { return write_.get(); }
  /// Closes the write end and returns all that was read.
  std::string finish() {
    write_.reset();
    drain_.join();
    read_.reset();
    return text_;
  }

private:
  UniqueFd read_;
  UniqueFd write_;
  std::thread drain_;
  std::string text_;
};

/// The bodies of the frames in `text`; fails on a frame that does not parse.
std::vector<std::string> frames(const std::string &text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string prefix = "Content-Length: ";
    EXPECT_EQ(text.compare(at, prefix.size(), prefix), 0) << "at byte " << at;
    const std::size_t end = text.find("\r\n\r\n", at);
    if (end == std::string::npos || text.compare(at, prefix.size(), prefix) != 0)
      return out;
    const std::size_t length = std::stoul(text.substr(at + prefix.size(), end - at));
    out.push_back(text.substr(end + 4, length));
    at = end + 4 + length;
  }
  return out;
}

/// A body of `values` numbered values with a point between each two, as a protocol encoder
/// makes it.
BodyMaker numbered(std::size_t values, std::vector<int> *calls = nullptr) {
  return [values, calls](std::string &text, const Spill &spill) {
    if (calls != nullptr)
      calls->push_back(1);
    text.push_back('[');
    for (std::size_t i = 0; i < values; ++i) {
      text.append(i == 0 ? "" : ",").append("\"value ").append(std::to_string(i)).append("\"");
      spill(text);
    }
    text.push_back(']');
  };
}

std::string whole(const BodyMaker &make) {
  std::string text;
  make(text, [](std::string &) {});
  return text;
}

TEST(MessageWriter, MadeBodiesGoOutAsWhenMadeWhole) {
  // Empty; short enough to be made once; many pieces long; just over a whole body.
  const std::size_t sizes[] = {0, 1000, 3 * whole_body_limit / 10 + 7, 300000};
  for (const std::size_t values : sizes) {
    SCOPED_TRACE(values);
    std::vector<int> calls;
    const BodyMaker make = numbered(values, &calls);
    const std::string expected = whole(make);
    calls.clear();
    Output output;
    {
      MessageWriter writer(output.fd());
      EXPECT_TRUE(writer.write_made(make));
    }
    const std::vector<std::string> bodies = frames(output.finish());
    ASSERT_EQ(bodies.size(), 1U);
    EXPECT_TRUE(bodies[0] == expected) << "the body differs";
    EXPECT_EQ(calls.size(), expected.size() > whole_body_limit ? 2U : 1U);
  }
}

TEST(MessageWriter, MessagesHandedOverDuringALongBodyFollowIt) {
  const BodyMaker long_body = numbered(whole_body_limit / 2);
  const std::string expected = whole(long_body);
  ASSERT_GT(expected.size(), 2 * whole_body_limit);
  Output output;
  std::vector<std::string> small;
  {
    MessageWriter writer(output.fd());
    std::thread other;
    std::size_t spills = 0;
    // The other thread hands its messages over while the second making is under way.
    const BodyMaker make = [&](std::string &text, const Spill &spill) {
      long_body(text, [&](std::string &made) {
        spill(made);
        if (++spills == whole_body_limit / 2 + 1000)
          other = std::thread([&] {
            for (int i = 0; i < 50; ++i)
              writer.write("{\"small\":" + std::to_string(i) + "}");
          });
      });
    };
    EXPECT_TRUE(writer.write_made(make));
    other.join();
    writer.flush();
    writer.write("{\"last\":true}");
  }
  const std::vector<std::string> bodies = frames(output.finish());
  ASSERT_EQ(bodies.size(), 52U);
  EXPECT_TRUE(bodies[0] == expected) << "the long body differs";
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(bodies[static_cast<std::size_t>(i) + 1], "{\"small\":" + std::to_string(i) + "}");
  EXPECT_EQ(bodies.back(), "{\"last\":true}");
}

TEST(MessageWriter, AFailingMakerLeavesTheFollowingFramesIntact) {
  struct Case {
    const char *name;
    bool second_longer; // the second making gives more than the first
    bool second_throws; // the second making fails half-way
  };
  const Case cases[] = {
      {"longer", true, false}, {"shorter", false, false}, {"throws", false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int makings = 0;
    const BodyMaker make = [&](std::string &text, const Spill &spill) {
      const bool second = ++makings == 2;
      const std::size_t values = second && c.second_longer ? 900000 : 600000;
      for (std::size_t i = 0; i < values; ++i) {
        if (second && !c.second_longer && i == 400000) {
          if (c.second_throws)
            throw std::runtime_error("failed");
          return;
        }
        text.append("0123456789");
        spill(text);
      }
    };
    Output output;
    {
      MessageWriter writer(output.fd());
      if (c.second_throws)
        EXPECT_THROW(writer.write_made(make), std::runtime_error);
      else
        writer.write_made(make);
      EXPECT_TRUE(writer.write("{\"after\":1}"));
    }
    const std::vector<std::string> bodies = frames(output.finish());
    ASSERT_EQ(bodies.size(), 2U);
    EXPECT_EQ(bodies[0].size(), 6000000U) << "the announced length";
    EXPECT_EQ(bodies[1], "{\"after\":1}");
  }
}

} // namespace
} // namespace quillet::transport
