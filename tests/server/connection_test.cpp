// The connection's reader never writes: a burst of requests that the reader answers itself is
// read to its end while nobody reads the output yet, and every answer follows once someone does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include "transport/connection.h"

namespace quillet::transport {
namespace {

TEST(Connection, ReaderAnswersWithoutWaitingForTheClientToRead) {
  constexpr int requests = 50000;
  std::string input;
  for (int n = 0; n < requests; ++n) {
    const std::string body =
        R"({"jsonrpc":"2.0","id":)" + std::to_string(n) + R"(,"method":"textDocument/hover"})";
    input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  std::size_t offset = 0;
  auto source = [&](char *data, std::size_t size) -> std::ptrdiff_t {
    const std::size_t n = std::min(size, input.size() - offset);
    std::memcpy(data, input.data() + offset, n);
    offset += n;
    return static_cast<std::ptrdiff_t>(n);
  };
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  std::string output;
  std::optional<Connection> connection(std::in_place, source, out[1]);
  // Nobody reads the output while the requests are read: the pipe holds 64 KiB, the answers
  // more than 3 MB.
  auto served = std::async(std::launch::async, [&] { connection->serve({}); });
  ASSERT_EQ(served.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the reader waited for the client to read";
  served.get();
  EXPECT_EQ(offset, input.size());
  std::thread drain([&] {
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      if (n <= 0)
        return;
      output.append(chunk, static_cast<std::size_t>(n));
    }
  });
  connection.reset(); // writes what is queued
  ::close(out[1]);
  drain.join();
  ::close(out[0]);
  std::size_t answers = 0;
  for (std::size_t at = output.find("Server not initialized"); at != std::string::npos;
       at = output.find("Server not initialized", at + 1))
    ++answers;
  EXPECT_EQ(answers, static_cast<std::size_t>(requests));
}

} // namespace
} // namespace quillet::transport
