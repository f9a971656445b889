// The editor's answer to a message request: each outcome of the request (an answer, an error, no
// answer at all) and each shape of result maps to its own kind, and the request carries one
// action item per title in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/client.h"

namespace quillet::server {
namespace {

using transport::Json;
using transport::Reply;

// A transport client that records each notification and request it is given, as a method and
// params pair in `sent`. It answers every request with the one reply it was built with, so each
// case controls the outcome and can check exactly what the Editor sent.
class ScriptedClient : public transport::Client {
public:
  explicit ScriptedClient(Reply reply) : reply_(std::move(reply)) {}
  void notify(std::string_view method, Json params) override {
    sent.push_back(Json{{"method", method}, {"params", params}});
  }
  Reply request(std::string_view method, Json params) override {
    sent.push_back(Json{{"method", method}, {"params", params}});
    // Returns a copy of the scripted reply each time, so every request in one case sees the same
    // outcome.
    return reply_;
  }
  std::vector<Json> sent;

private:
  Reply reply_;
};

TEST(ClientHandle, MessageRequestOutcomes) {
  using K = protocol::ActionAnswer::Kind;
  struct Case {
    const char *name;
    Reply::Kind reply;
    const char *value; // JSON text
    K kind;
    std::string title;
  };
  // Only an object with a string title yields Action, keeping the title even when it matches no
  // offered action and extra fields come with it. A null result is Dismissed, any other shape is
  // Malformed, and a timeout maps to Closed just like a closed connection.
  const std::vector<Case> cases{
      {"action item", Reply::Kind::Result, R"({"title":"p"})", K::Action, "p"},
      {"unknown title kept", Reply::Kind::Result, R"({"title":"zz","x":1})", K::Action, "zz"},
      {"empty title", Reply::Kind::Result, R"({"title":""})", K::Action, ""},
      {"null", Reply::Kind::Result, "null", K::Dismissed, ""},
      {"string result", Reply::Kind::Result, R"("p")", K::Malformed, ""},
      {"title not a string", Reply::Kind::Result, R"({"title":3})", K::Malformed, ""},
      {"object without title", Reply::Kind::Result, "{}", K::Malformed, ""},
      {"error answer", Reply::Kind::Error, R"({"code":1,"message":"m"})", K::Error, ""},
      {"closed", Reply::Kind::Closed, "null", K::Closed, ""},
      {"timed out", Reply::Kind::TimedOut, "null", K::Closed, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedClient client(Reply{c.reply, Json::parse(c.value)});
    Editor editor(client);
    // Starts with a title no case expects, so a callback that never ran cannot pass for an Action
    // case.
    protocol::ActionAnswer answer{K::Action, "unset"};
    int calls = 0;
    editor.show_message_request(3, "q", {"a", "b"}, [&](protocol::ActionAnswer given) {
      answer = std::move(given);
      ++calls;
    });
    // The callback runs exactly once, and already before show_message_request returns, since the
    // count is checked right after the call.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.title, c.title);
    ASSERT_EQ(client.sent.size(), 1u);
    // Type and message pass through as given, and each title becomes its own {"title": ...} object
    // in the order given.
    EXPECT_EQ(client.sent[0],
              (Json{{"method", "window/showMessageRequest"},
                    {"params",
                     {{"type", 3},
                      {"message", "q"},
                      {"actions", Json::array({Json{{"title", "a"}}, Json{{"title", "b"}}})}}}}));
  }
}

} // namespace
} // namespace quillet::server
