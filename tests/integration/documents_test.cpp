// Document notifications through the real binary: open with its profile question and refresh,
// change, close, publication, and the per-document ordering of notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_client.h"

namespace quillet::test {
namespace {

/// A text whose published diagnostics name `n`: one undefined macro use.
std::string marked_text(int n) { return "%{undefined_" + std::to_string(n) + "}\n"; }

/// The marker found in a publishDiagnostics notification, or -1.
int marker_of(const Json &publish) {
  for (const Json &d : publish["params"]["diagnostics"]) {
    const std::string message = d.value("message", "");
    const auto at = message.find("undefined_");
    if (at != std::string::npos)
      return std::stoi(message.substr(at + 10));
  }
  return -1;
}

Json hover_params(const std::string &uri) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 0}}}};
}

std::vector<Json> publishes_for(const LspClient &client, const std::string &uri) {
  std::vector<Json> out;
  for (const Json &m : client.messages())
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri)
      out.push_back(m);
  return out;
}

/// Sends a request that any state answers and waits for it: every message the server read
/// before it has been dispatched.
void round_trip(LspClient &client) {
  client.call("textDocument/semanticTokens/full",
              {{"textDocument", {{"uri", doc_uri("round-trip.spec")}}}});
}

TEST(Documents, OpenAsksRefreshesThenPublishesWithoutVersion) {
  LspClient client;
  client.initialize();
  const std::string uri = doc_uri("open.spec");
  client.open(uri, marked_text(1));
  auto question = client.wait_server_request("window/showMessageRequest");
  ASSERT_TRUE(question);
  EXPECT_EQ(
      question->second["params"],
      (Json{{"type", 3},
            {"message", "Выберите профиль для файла:\n" + uri},
            {"actions", Json::array({Json{{"title", "default"}}, Json{{"title", "velmora"}}})}}));
  auto refresh = client.wait_server_request("workspace/semanticTokens/refresh");
  ASSERT_TRUE(refresh);
  EXPECT_FALSE(refresh->second.contains("params"));
  auto publish = client.wait_diagnostics(uri);
  ASSERT_TRUE(publish);
  EXPECT_LT(question->first, refresh->first);
  EXPECT_LT(refresh->first, publish->first);
  EXPECT_EQ(marker_of(publish->second), 1);
  EXPECT_FALSE(publish->second["params"].contains("version"));
  round_trip(client);
  EXPECT_EQ(publishes_for(client, uri).size(), 1u);
}

TEST(Documents, UrisAreNormalisedAndEchoedInThatForm) {
  LspClient client;
  client.initialize();
  client.open("FILE://localhost/work/tests/./x/../norm.spec", marked_text(2));
  auto publish = client.wait_diagnostics("file:///work/tests/norm.spec");
  ASSERT_TRUE(publish);
  // The same document under another spelling.
  client.change("file:///work/tests/norm.spec", marked_text(3));
  auto second = client.wait_diagnostics("file:///work/tests/norm.spec", publish->first + 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(marker_of(second->second), 3);
}

TEST(Documents, ChangeRulesAndClose) {
  LspClient client;
  client.initialize();
  const std::string uri = doc_uri("change.spec");
  // A change for a never opened URI creates the document without asking.
  client.change(uri, marked_text(10));
  auto first = client.wait_diagnostics(uri);
  ASSERT_TRUE(first);
  EXPECT_EQ(marker_of(first->second), 10);

  // An empty change list: nothing at all. Then two changes: only the first text counts.
  client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 3}}},
                                           {"contentChanges", Json::array()}});
  client.notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 4}}},
                 {"contentChanges", Json::array({Json{{"text", marked_text(11)}},
                                                 Json{{"text", marked_text(12)}}})}});
  auto second = client.wait_diagnostics(uri, first->first + 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(marker_of(second->second), 11);

  // Close: nothing published, the document is gone for requests.
  client.close(uri);
  round_trip(client);
  const Json hover = client.call("textDocument/hover", hover_params(uri));
  EXPECT_TRUE(hover.contains("result") && hover["result"].is_null());
  const Json actions = client.call(
      "textDocument/codeAction",
      {{"textDocument", {{"uri", uri}}},
       {"range",
        {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
       {"context", {{"diagnostics", Json::array()}}}});
  EXPECT_TRUE(actions.contains("result") && actions["result"].is_null());
  EXPECT_EQ(publishes_for(client, uri).size(), 2u);
  for (const Json &m : client.messages())
    EXPECT_NE(m.value("method", ""), "window/showMessageRequest");
}

TEST(Documents, CleanTextPublishesAnEmptyList) {
  LspClient client;
  client.initialize();
  const std::string uri = doc_uri("clean.spec");
  client.open(uri, marked_text(1));
  auto first = client.wait_diagnostics(uri);
  ASSERT_TRUE(first);
  client.change(uri, "# nothing to report\n");
  auto publish = client.wait_diagnostics(uri, first->first + 1);
  ASSERT_TRUE(publish);
  EXPECT_EQ(publish->second["params"]["diagnostics"], Json::array());
}

TEST(Documents, BurstOfChangesIsAppliedAndPublishedInOrder) {
  LspClient client;
  client.initialize();
  const std::string uri = doc_uri("burst.spec");
  client.open(uri, marked_text(0));
  ASSERT_TRUE(client.wait_diagnostics(uri));
  constexpr int last = 40;
  for (int n = 1; n <= last; ++n)
    client.change(uri, marked_text(n));
  auto final_publish = client.wait_for([&](const Json &m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" &&
           m["params"]["uri"] == uri && marker_of(m) == last;
  });
  ASSERT_TRUE(final_publish);
  round_trip(client);
  std::vector<int> markers;
  for (const Json &m : publishes_for(client, uri))
    markers.push_back(marker_of(m));
  std::vector<int> expected;
  for (int n = 0; n <= last; ++n)
    expected.push_back(n);
  EXPECT_EQ(markers, expected);
}

TEST(Documents, ChangeDuringTheProfileQuestionIsAppliedAfterTheOpen) {
  LspClient client;
  client.on_profile_question([](const Json &) { return std::nullopt; });
  client.initialize();
  const std::string uri = doc_uri("held.spec");
  client.open(uri, marked_text(1));
  auto question = client.wait_server_request("window/showMessageRequest");
  ASSERT_TRUE(question);
  client.change(uri, marked_text(2));
  round_trip(client);
  EXPECT_TRUE(publishes_for(client, uri).empty());
  client.answer(question->second["id"], {{"result", {{"title", "velmora"}}}});
  auto second = client.wait_for([&](const Json &m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" && marker_of(m) == 2;
  });
  ASSERT_TRUE(second);
  std::vector<int> markers;
  for (const Json &m : publishes_for(client, uri))
    markers.push_back(marker_of(m));
  EXPECT_EQ(markers, (std::vector<int>{1, 2}));
}

TEST(Documents, RequestWaitsForTheEarlierNotificationsOfItsDocument) {
  // A hover sent while the open still waits for its profile question is answered from the opened
  // document, not as for a document that is not open; requests about other documents go on.
  LspClient client;
  client.on_profile_question([](const Json &) { return std::nullopt; });
  client.initialize();
  const std::string uri = doc_uri("pending.spec");
  client.open(uri, "Name: foo\n");
  auto question = client.wait_server_request("window/showMessageRequest");
  ASSERT_TRUE(question);
  const int hover = client.request("textDocument/hover", hover_params(uri));
  round_trip(client);
  for (const Json &m : client.messages())
    EXPECT_FALSE(m.contains("id") && m["id"] == hover && !m.contains("method"))
        << "answered before the open completed: " << m.dump();
  client.answer(question->second["id"], {{"result", {{"title", "default"}}}});
  auto answer = client.wait_response(hover);
  ASSERT_TRUE(answer);
  ASSERT_TRUE((*answer)["result"].is_object()) << answer->dump();
  EXPECT_NE((*answer)["result"]["contents"]["value"].get<std::string>().find("`Name`"),
            std::string::npos);
}

TEST(Documents, TwoDocumentsAreAskedAboutAtTheSameTime) {
  LspClient client;
  client.on_profile_question([](const Json &) { return std::nullopt; });
  client.initialize();
  client.open(doc_uri("one.spec"), marked_text(1));
  client.open(doc_uri("two.spec"), marked_text(2));
  auto first = client.wait_server_request("window/showMessageRequest");
  ASSERT_TRUE(first);
  auto second = client.wait_server_request("window/showMessageRequest", first->first + 1);
  ASSERT_TRUE(second);
  // Answer in the reverse order.
  client.answer(second->second["id"], {{"result", nullptr}});
  client.answer(first->second["id"], {{"result", nullptr}});
  EXPECT_TRUE(client.wait_diagnostics(doc_uri("one.spec")));
  EXPECT_TRUE(client.wait_diagnostics(doc_uri("two.spec")));
}

TEST(Documents, AnswersArriveWhileEveryWorkerWaits) {
  // More opens wait for their questions than there are workers. The answers are routed by the
  // reader, so every document is published in the end.
  LspClient client;
  client.on_profile_question([](const Json &) { return std::nullopt; });
  client.initialize();
  constexpr int documents = 5;
  for (int n = 0; n < documents; ++n)
    client.open(doc_uri("busy" + std::to_string(n) + ".spec"), marked_text(n));
  std::size_t from = 0;
  for (int answered = 0; answered < documents; ++answered) {
    auto question = client.wait_server_request("window/showMessageRequest", from);
    ASSERT_TRUE(question) << answered;
    from = question->first + 1;
    client.answer(question->second["id"], {{"result", {{"title", "default"}}}});
  }
  for (int n = 0; n < documents; ++n) {
    auto publish = client.wait_diagnostics(doc_uri("busy" + std::to_string(n) + ".spec"));
    ASSERT_TRUE(publish) << n;
    EXPECT_EQ(marker_of(publish->second), n);
  }
}

TEST(Documents, ReopeningAsksAgainAndReplaces) {
  LspClient client;
  client.initialize();
  const std::string uri = doc_uri("twice.spec");
  client.open(uri, marked_text(1));
  auto first = client.wait_diagnostics(uri);
  ASSERT_TRUE(first);
  client.open(uri, marked_text(2));
  auto second = client.wait_diagnostics(uri, first->first + 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(marker_of(second->second), 2);
  std::size_t questions = 0;
  for (const Json &m : client.messages())
    questions += m.value("method", "") == "window/showMessageRequest";
  EXPECT_EQ(questions, 2u);
}

} // namespace
} // namespace quillet::test
