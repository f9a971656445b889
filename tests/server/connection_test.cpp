// The connection's reader never writes: a burst of requests that the reader answers itself is
// read to its end while nobody reads the output yet, and every answer follows once someone does.
// Backpressure never stops the reader while a handler awaits the editor's answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "transport/connection.h"
#include "util/unique_fd.h"
#include "wire.h"

namespace quillet::transport {
namespace {

TEST(Connection, ReaderAnswersWithoutWaitingForTheClientToRead) {
  constexpr int requests = 50000;
  std::string input;
  for (int n = 0; n < requests; ++n) {
    input += testing::frame(R"({"jsonrpc":"2.0","id":)" + std::to_string(n) +
                            R"(,"method":"textDocument/hover"})");
  }
  testing::StringInput feed(std::move(input));
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd out[2] = {UniqueFd(fds[0]), UniqueFd(fds[1])};
  std::optional<Connection> connection(std::in_place, feed.source(), out[1].get());
  // Nobody reads the output while the requests are read: the pipe holds 64 KiB, the answers
  // more than 3 MB.
  auto served = std::async(std::launch::async, [&] { connection->serve({}); });
  ASSERT_EQ(served.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the reader waited for the client to read";
  served.get();
  EXPECT_TRUE(feed.consumed());
  testing::Drain drain(out[0].get());
  connection.reset(); // writes what is queued
  out[1].reset();
  const std::string output = drain.finish();
  out[0].reset();
  std::size_t answers = 0;
  for (std::size_t at = output.find("Method not found"); at != std::string::npos;
       at = output.find("Method not found", at + 1))
    ++answers;
  EXPECT_EQ(answers, static_cast<std::size_t>(requests));
}

// A request that answers once the editor has answered its own question keeps its bytes in the
// backlog meanwhile, far over the budget here; the reader must read on to find the editor's
// answer, or neither would ever come.
TEST(Connection, ReadsOnOverBudgetWhileAnAnswerIsAwaited) {
  const std::string padding(4096, 'x');
  const std::string input =
      testing::frame(R"({"jsonrpc":"2.0","id":7,"method":"ask","params":{"pad":")" + padding +
                     R"("}})") +
      testing::frame(R"({"jsonrpc":"2.0","method":"unknown/notification"})") +
      testing::frame(R"({"jsonrpc":"2.0","id":1,"result":"yes"})");
  testing::StringInput feed(input);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd out[2] = {UniqueFd(fds[0]), UniqueFd(fds[1])};
  testing::Drain drain(out[0].get());
  std::optional<Connection> connection(std::in_place, feed.source(), out[1].get(), 1, 64);
  Connection *editor = &*connection;
  const std::vector<Method> table{
      {"ask", Method::Kind::Request,
       [editor](simdjson::simdjson_result<simdjson::dom::element>) -> std::optional<Bound> {
         Bound bound;
         bound.respond = [editor](const std::function<void(Answer)> &reply) {
           editor->request_async("question", nullptr, [reply](const Reply &answer) {
             reply(Json{{"kind", static_cast<int>(answer.kind)}, {"value", answer.value}});
           });
         };
         return bound;
       }}};
  auto served = std::async(std::launch::async, [&] { connection->serve(table); });
  ASSERT_EQ(served.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the reader stopped while the editor's answer was awaited";
  served.get();
  connection.reset();
  out[1].reset();
  const std::string output = drain.finish();
  out[0].reset();
  const Json expected{{"kind", static_cast<int>(Reply::Kind::Result)}, {"value", "yes"}};
  EXPECT_NE(output.find(R"("id":7,"jsonrpc":"2.0","result":)" + expected.dump()), std::string::npos)
      << output;
}

} // namespace
} // namespace quillet::transport
