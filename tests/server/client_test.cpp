// The typed messages of the client handle: the shape of what is sent and the distinct outcomes
// of a message request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/connection.h"

namespace quillet::transport {
namespace {

class ScriptedClient : public Client {
public:
  explicit ScriptedClient(Reply reply) : reply_(std::move(reply)) {}
  void notify(std::string_view method, Json params) override {
    sent.push_back(Json{{"method", method}, {"params", params}});
  }
  Reply request(std::string_view method, Json params) override {
    sent.push_back(Json{{"method", method}, {"params", params}});
    return reply_;
  }
  std::vector<Json> sent;

private:
  Reply reply_;
};

TEST(ClientHandle, MessageRequestOutcomes) {
  using K = ActionAnswer::Kind;
  struct Case {
    const char *name;
    Reply::Kind reply;
    const char *value; // JSON text
    K kind;
    std::string title;
  };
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
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedClient client(Reply{c.reply, Json::parse(c.value)});
    const ActionAnswer answer = client.show_message_request(3, "q", {"a", "b"});
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.title, c.title);
    ASSERT_EQ(client.sent.size(), 1u);
    EXPECT_EQ(client.sent[0],
              (Json{{"method", "window/showMessageRequest"},
                    {"params",
                     {{"type", 3},
                      {"message", "q"},
                      {"actions", Json::array({Json{{"title", "a"}}, Json{{"title", "b"}}})}}}}));
  }
}

TEST(ClientHandle, NotificationShapes) {
  ScriptedClient client({});
  client.log_message(3, "l");
  client.show_message(2, "s");
  client.publish_diagnostics("file:///a", Json::array());
  client.semantic_tokens_refresh();
  const std::vector<Json> expected{
      {{"method", "window/logMessage"}, {"params", {{"type", 3}, {"message", "l"}}}},
      {{"method", "window/showMessage"}, {"params", {{"type", 2}, {"message", "s"}}}},
      {{"method", "textDocument/publishDiagnostics"},
       {"params", {{"uri", "file:///a"}, {"diagnostics", Json::array()}}}},
      {{"method", "workspace/semanticTokens/refresh"}, {"params", nullptr}},
  };
  EXPECT_EQ(client.sent, expected);
}

} // namespace
} // namespace quillet::transport
