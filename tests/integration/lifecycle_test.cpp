// The protocol life cycle through the real binary: capabilities, log messages, errors before
// initialize and after shutdown, unhandled methods, and the end of serving.
#include <gtest/gtest.h>

#include "lsp_client.h"
#include "quillet_version.h"

namespace quillet::test {
namespace {

// Gives a null Json when the response has no "error" member, so a successful answer compares
// unequal to any expected error instead of throwing.
Json error_of(const Json &response) { return response.value("error", Json()); }

TEST(Lifecycle, InitializeAnswersTheWholeCapabilitySet) {
  LspClient client;
  const Json result = client.initialize();
  Json expected = Json::parse(R"({
    "capabilities": {
      "textDocumentSync": 1,
      "completionProvider": {"triggerCharacters": ["%", "{", ":"], "resolveProvider": false},
      "hoverProvider": true,
      "definitionProvider": true,
      "codeActionProvider": true,
      "executeCommandProvider": {"commands": ["quillet.changeProfile"]},
      "workspace": {"workspaceFolders": {"supported": true, "changeNotifications": true}},
      "semanticTokensProvider": {
        "legend": {
          "tokenTypes": ["comment", "keyword", "variable", "modifier", "parameter", "macro",
                         "number", "string"],
          "tokenModifiers": ["readonly", "declaration"]
        },
        "full": true,
        "range": false
      },
      "documentFormattingProvider": true,
      "documentRangeFormattingProvider": true,
      "experimental": {"formatting": {"tabSize": 4, "insertSpaces": true,
        "trimTrailingWhitespace": true, "convertTabsToSpaces": true, "insertFinalNewline": true}}
    },
    "serverInfo": {"name": "quillet-server", "version": null}
  })");
  // Only the version is filled in afterwards, from the build's kVersion; every other member must
  // match the literal exactly.
  expected["serverInfo"]["version"] = kVersion;
  EXPECT_EQ(result["result"], expected);
}

TEST(Lifecycle, InitializeWithoutParamsStillAnswers) {
  LspClient client;
  // Uses request() rather than initialize() so the params are null and no "initialized"
  // notification follows.
  const int id = client.request("initialize", nullptr);
  auto response = client.wait_response(id);
  ASSERT_TRUE(response);
  EXPECT_EQ((*response)["result"]["serverInfo"]["name"], "quillet-server");
}

TEST(Lifecycle, ReadyAndShutdownLogMessagesByteForByte) {
  LspClient client;
  client.initialize();
  auto ready =
      client.wait_for([](const Json &m) { return m.value("method", "") == "window/logMessage"; });
  ASSERT_TRUE(ready);
  // The two log messages differ on purpose: here the letter after "LSP-" is a Latin c, while the
  // shutdown message below uses the Cyrillic one.
  EXPECT_EQ(ready->second["params"], (Json{{"type", 3}, {"message", "LSP-cервер: готов!"}}));
  const std::string text = ready->second["params"]["message"];
  // 28 bytes are 4 for "LSP-", 1 for the Latin c, 10 for the five two-byte Cyrillic letters after
  // it, 2 for ": ", 10 for "готов" and 1 for "!".
  EXPECT_EQ(text.size(), 28u);
  EXPECT_EQ(text[4], 'c'); // Latin letter after the hyphen

  const int id = client.request("shutdown", nullptr);
  // Requiring no "method" keeps a server request that happens to carry the same id from being
  // taken for the answer.
  auto response = client.wait_for(
      [&](const Json &m) { return !m.contains("method") && m.value("id", Json()) == id; });
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->second.contains("result"));
  EXPECT_TRUE(response->second["result"].is_null());
  auto bye = client.wait_for(
      [](const Json &m) {
        return m.value("method", "") == "window/logMessage" &&
               m["params"]["message"] == "LSP-сервер: выключение";
      },
      ready->first + 1);
  ASSERT_TRUE(bye);
  EXPECT_EQ(bye->second["params"]["type"], 3);
  // Indices are arrival order in the client's message list, so a smaller index means the log was
  // written before the shutdown answer.
  EXPECT_LT(bye->first, response->first); // logged before the answer
}

TEST(Lifecycle, RequestsBeforeInitializeAreRefusedAndNotificationsDropped) {
  LspClient client;
  // Sent before initialize; as a notification it gets no answer, and the checks after initialize
  // show it was dropped.
  client.open(doc_uri("early.spec"), "Name: early\n");
  for (const char *method : {"textDocument/hover", "shutdown", "textDocument/formatting"}) {
    SCOPED_TRACE(method);
    const Json response = client.call(method, Json::object());
    // Every request before initialize gets -32002, including shutdown.
    EXPECT_EQ(error_of(response), (Json{{"code", -32002}, {"message", "Server not initialized"}}));
  }
  client.initialize();
  // The early open never reached the store: nothing asked, nothing published, hover is null.
  const Json hover =
      client.call("textDocument/hover", {{"textDocument", {{"uri", doc_uri("early.spec")}}},
                                         {"position", {{"line", 0}, {"character", 0}}}});
  EXPECT_TRUE(hover.contains("result"));
  EXPECT_TRUE(hover["result"].is_null());
  for (const Json &m : client.messages())
    EXPECT_NE(m.value("method", ""), "textDocument/publishDiagnostics") << m;
}

TEST(Lifecycle, UnhandledRequestsGetMethodNotFound) {
  LspClient client;
  client.initialize();
  // "initialized" and "textDocument/didOpen" are notifications in the protocol; sent here as
  // requests with an id, they also get Method not found.
  for (const char *method :
       {"textDocument/formatting", "textDocument/rangeFormatting",
        "textDocument/semanticTokens/range", "textDocument/semanticTokens/full/delta",
        "completionItem/resolve", "textDocument/references", "textDocument/documentSymbol",
        "textDocument/diagnostic", "quillet/unknown", "initialized", "textDocument/didOpen"}) {
    SCOPED_TRACE(method);
    const Json response = client.call(method, Json::object());
    EXPECT_EQ(error_of(response), (Json{{"code", -32601}, {"message", "Method not found"}}));
  }
}

TEST(Lifecycle, UnhandledNotificationsAreIgnored) {
  LspClient client;
  client.initialize();
  for (const char *method :
       {"$/cancelRequest", "textDocument/didSave", "workspace/didChangeConfiguration",
        "workspace/didChangeWorkspaceFolders", "workspace/didChangeWatchedFiles",
        "textDocument/hover", "$/setTrace"})
    client.notify(method, Json{{"id", 1}});
  // A request sent after the notifications acts as a barrier before the message scan for errors.
  const Json response = client.call("textDocument/semanticTokens/full",
                                    {{"textDocument", {{"uri", doc_uri("none.spec")}}}});
  EXPECT_TRUE(response.contains("result"));
  for (const Json &m : client.messages())
    EXPECT_FALSE(m.contains("error")) << m;
}

TEST(Lifecycle, AfterShutdownRequestsAreInvalidAndExitEndsWithZero) {
  LspClient client;
  client.initialize();
  client.call("shutdown", nullptr);
  // After shutdown every request, known or not, gets -32600 Invalid Request rather than -32601.
  for (const char *method : {"textDocument/hover", "initialize", "shutdown", "nothing/here"}) {
    SCOPED_TRACE(method);
    const Json response = client.call(method, Json::object());
    EXPECT_EQ(error_of(response)["code"], -32600);
  }
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

TEST(Lifecycle, SecondInitializeIsInvalid) {
  LspClient client;
  client.initialize();
  EXPECT_EQ(error_of(client.call("initialize", Json::object()))["code"], -32600);
}

TEST(Lifecycle, EndOfInputOrExitEndsWithZeroInEveryState) {
  {
    LspClient client; // before initialize
    client.close_input();
    EXPECT_EQ(client.wait_exit(), 0);
  }
  {
    LspClient client;
    client.notify("exit", nullptr);
    EXPECT_EQ(client.wait_exit(), 0);
  }
  {
    LspClient client; // exit without shutdown
    client.initialize();
    client.notify("exit", nullptr);
    EXPECT_EQ(client.wait_exit(), 0);
  }
  {
    // The answerer returns nullopt, so the question stays unanswered when input ends.
    LspClient client; // input closed while the profile question is open
    client.on_profile_question([](const Json &) { return std::nullopt; });
    client.initialize();
    client.open(doc_uri("pending.spec"), "Name: x\n");
    ASSERT_TRUE(client.wait_server_request("window/showMessageRequest"));
    client.close_input();
    EXPECT_EQ(client.wait_exit(), 0);
  }
}

TEST(Lifecycle, SemanticTokensAreNullForOpenAndUnknownDocuments) {
  LspClient client;
  client.initialize();
  client.open(doc_uri("a.spec"), "Name: a\n");
  ASSERT_TRUE(client.wait_diagnostics(doc_uri("a.spec")));
  // Both the open document and one never opened must give a null result.
  for (const std::string &uri : {doc_uri("a.spec"), doc_uri("unknown.spec")}) {
    SCOPED_TRACE(uri);
    const Json response =
        client.call("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}});
    ASSERT_TRUE(response.contains("result"));
    EXPECT_TRUE(response["result"].is_null());
  }
}

} // namespace
} // namespace quillet::test
