// Fault tests through the real binary: an editor that closes its output mid-frame, never
// answers or answers oddly, answers what was never asked; macro files that change between
// opens; a configuration directory that cannot be created. Each case checks what the server
// does afterwards, not only that it is still alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "lsp_client.h"
#include "reliability.h"

namespace quillet::test {
namespace {

namespace fs = std::filesystem;

/// Uses of one macro from each profile's macro file and one defined nowhere.
const std::string probe_text = "%{from_default} %{from_velmora} %{from_nowhere}\n";

/// Profiles "default" and "velmora", each with one macro file of its own that defines one
/// macro, so that the undefined names of a publication tell which profile is in force.
struct TwoProfiles {
  testing::TempDir dir;
  std::string config;
  TwoProfiles() {
    dir.write("default.macros", "%from_default 1\n");
    dir.write("velmora.macros", "%from_velmora 2\n");
    config = "[profile.default.macros]\npath = [\"" + (dir / "default.macros").string() +
             "\"]\n[profile.velmora.macros]\npath = [\"" + (dir / "velmora.macros").string() +
             "\"]\n";
  }
};

const std::set<std::string> default_in_force{"from_velmora", "from_nowhere"};
const std::set<std::string> velmora_in_force{"from_default", "from_nowhere"};
const std::set<std::string> no_profile_in_force{"from_default", "from_velmora", "from_nowhere"};

Json hover_at(LspClient &client, const std::string &uri, int line, int character) {
  return client.call(
      "textDocument/hover",
      {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}});
}

TEST(Faults, InputClosedInTheMiddleOfAFrameEndsCleanly) {
  const std::string body = R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{}})";
  const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const struct {
    const char *name;
    std::string sent;
  } cases[] = {
      {"inside the header name", frame.substr(0, 9)},
      {"inside the length", frame.substr(0, 17)},
      {"between header and body", frame.substr(0, frame.find('{'))},
      {"inside the body", frame.substr(0, frame.size() - 5)},
      {"one byte short", frame.substr(0, frame.size() - 1)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LspClient client;
    client.initialize();
    client.open(doc_uri("open.spec"), "%{undefined_one}\n");
    ASSERT_TRUE(client.wait_diagnostics(doc_uri("open.spec")));
    client.send_raw(c.sent);
    client.close_input();
    EXPECT_EQ(client.wait_exit(), 0);
    // The partial request is never answered.
    for (const Json &m : client.messages())
      EXPECT_FALSE(m.contains("id") && m["id"] == 7 && !m.contains("method")) << m.dump();
  }
}

TEST(Faults, UnansweredProfileQuestionHoldsOnlyItsDocument) {
  LspClient client;
  const std::string silent = doc_uri("silent.spec");
  client.on_profile_question([&](const Json &request) -> std::optional<Json> {
    if (request["params"]["message"].get<std::string>().ends_with(silent))
      return std::nullopt; // never answered by the editor
    return Json{{"result", {{"title", "default"}}}};
  });
  client.initialize();
  client.open(silent, "%{held_back}\n");
  auto question = client.wait_server_request("window/showMessageRequest");
  ASSERT_TRUE(question);

  // Others are opened, changed and queried meanwhile, more of them than there are workers.
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    const std::string uri = doc_uri("busy" + std::to_string(n) + ".spec");
    client.open(uri, "%{first_" + std::to_string(n) + "}\n");
    auto opened = client.wait_diagnostics(uri);
    ASSERT_TRUE(opened);
    EXPECT_EQ(undefined_names(opened->second), std::set<std::string>{"first_" + std::to_string(n)});
    client.change(uri, "%global _seen 1\n%{second_" + std::to_string(n) + "} %{_seen}\n");
    auto changed = client.wait_diagnostics(uri, opened->first + 1);
    ASSERT_TRUE(changed);
    EXPECT_EQ(undefined_names(changed->second),
              std::set<std::string>{"second_" + std::to_string(n)});
    const Json hover = hover_at(client, uri, 1, 15);
    ASSERT_TRUE(hover.contains("result")) << hover.dump();
    EXPECT_NE(hover["result"], nullptr);
    const Json completion =
        client.call("textDocument/completion", {{"textDocument", {{"uri", uri}}},
                                                {"position", {{"line", 0}, {"character", 0}}}});
    ASSERT_TRUE(completion["result"].is_array()) << completion.dump();
  }
  // Nothing was published for the held document.
  for (const Json &m : client.messages())
    EXPECT_FALSE(m.value("method", "") == "textDocument/publishDiagnostics" &&
                 m["params"]["uri"] == silent);

  // A late answer still completes the open.
  client.answer(question->second["id"], {{"result", {{"title", "velmora"}}}});
  auto published = client.wait_diagnostics(silent);
  ASSERT_TRUE(published);
  EXPECT_EQ(undefined_names(published->second), std::set<std::string>{"held_back"});
  EXPECT_TRUE(hover_at(client, silent, 0, 3).contains("result"));
}

TEST(Faults, OddAnswersToTheProfileQuestion) {
  TwoProfiles profiles;
  const struct {
    const char *name;
    std::vector<Json> answers; // sent in order for the one question
    std::set<std::string> undefined;
  } cases[] = {
      {"the chosen title", {Json{{"result", {{"title", "velmora"}}}}}, velmora_in_force},
      {"dismissed", {Json{{"result", nullptr}}}, default_in_force},
      {"an error answer",
       {Json{{"error", {{"code", -32603}, {"message", "editor failed"}}}}},
       default_in_force},
      {"a number", {Json{{"result", 42}}}, default_in_force},
      {"a bare string", {Json{{"result", "velmora"}}}, default_in_force},
      {"an array", {Json{{"result", Json::array({{{"title", "velmora"}}})}}}, default_in_force},
      {"an object without title", {Json{{"result", {{"name", "velmora"}}}}}, default_in_force},
      {"a title that is no string", {Json{{"result", {{"title", 5}}}}}, default_in_force},
      {"a title naming no profile",
       {Json{{"result", {{"title", "nonesuch"}}}}},
       no_profile_in_force},
      {"answered twice",
       {Json{{"result", {{"title", "velmora"}}}}, Json{{"result", {{"title", "default"}}}}},
       velmora_in_force},
      {"an error, then a title",
       {Json{{"error", {{"code", 1}, {"message", "x"}}}}, Json{{"result", {{"title", "velmora"}}}}},
       default_in_force},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LspClient client(LspClient::Options{profiles.config});
    client.on_profile_question([](const Json &) { return std::nullopt; });
    client.initialize();
    const std::string uri = doc_uri("odd.spec");
    client.open(uri, probe_text);
    auto question = client.wait_server_request("window/showMessageRequest");
    ASSERT_TRUE(question);
    for (const Json &answer : c.answers)
      client.answer(question->second["id"], answer);
    auto published = client.wait_diagnostics(uri);
    ASSERT_TRUE(published);
    EXPECT_EQ(undefined_names(published->second), c.undefined);
    // Still serving, with exactly one publication for the one open.
    EXPECT_TRUE(hover_at(client, uri, 0, 3).contains("result"));
    int publications = 0;
    for (const Json &m : client.messages())
      publications += m.value("method", "") == "textDocument/publishDiagnostics";
    EXPECT_EQ(publications, 1);
  }
}

TEST(Faults, ResponsesToIdsNeverUsedAreIgnored) {
  TwoProfiles profiles;
  LspClient client(LspClient::Options{profiles.config});
  client.on_profile_question([](const Json &) { return std::nullopt; });
  client.initialize();
  const std::string uri = doc_uri("stray.spec");
  client.open(uri, probe_text);
  auto question = client.wait_server_request("window/showMessageRequest");
  ASSERT_TRUE(question);
  // Answers for ids the server never used, while its own question is open.
  const std::vector<Json> strays = {
      {{"jsonrpc", "2.0"}, {"id", 987654}, {"result", {{"title", "default"}}}},
      {{"jsonrpc", "2.0"}, {"id", "not-a-server-id"}, {"result", nullptr}},
      {{"jsonrpc", "2.0"}, {"id", -1}, {"error", {{"code", -32600}, {"message", "x"}}}},
      {{"jsonrpc", "2.0"}, {"id", 1.5}, {"result", 1}},
      {{"jsonrpc", "2.0"}, {"id", nullptr}, {"result", 1}},
      {{"jsonrpc", "2.0"}, {"id", 987655}},
  };
  for (const Json &stray : strays)
    client.send_body(stray.dump());
  const Json answered = hover_at(client, doc_uri("not-open.spec"), 0, 0);
  EXPECT_EQ(answered["result"], nullptr) << answered.dump();
  // Nothing was published yet: the stray answers did not complete the question.
  for (const Json &m : client.messages())
    EXPECT_NE(m.value("method", ""), "textDocument/publishDiagnostics");
  client.answer(question->second["id"], {{"result", {{"title", "velmora"}}}});
  auto published = client.wait_diagnostics(uri);
  ASSERT_TRUE(published);
  EXPECT_EQ(undefined_names(published->second), velmora_in_force);
  // No answer of the server refers to a stray id.
  for (const Json &m : client.messages()) {
    if (m.contains("method") || !m.contains("id"))
      continue;
    for (const Json &stray : strays)
      EXPECT_FALSE(!stray["id"].is_null() && m["id"] == stray["id"]) << m.dump();
  }
}

TEST(Faults, MacroFileReplacedOrDeletedBetweenOpens) {
  TwoProfiles profiles;
  const fs::path file = profiles.dir / "default.macros";
  LspClient client(LspClient::Options{profiles.config});
  client.initialize();
  const std::string text = "%{from_default} %{replacement}\n";

  client.open(doc_uri("first.spec"), text);
  auto first = client.wait_diagnostics(doc_uri("first.spec"));
  ASSERT_TRUE(first);
  EXPECT_EQ(undefined_names(first->second), std::set<std::string>{"replacement"});

  // Replaced: a new file under the same path (not rewritten in place).
  fs::remove(file);
  std::ofstream(file) << "%replacement 3\n";
  client.open(doc_uri("second.spec"), text);
  auto second = client.wait_diagnostics(doc_uri("second.spec"));
  ASSERT_TRUE(second);
  EXPECT_EQ(undefined_names(second->second), std::set<std::string>{"from_default"});

  // The first document keeps the table it was given, also through a change.
  client.change(doc_uri("first.spec"), text + "%{from_default}\n");
  auto first_again = client.wait_diagnostics(doc_uri("first.spec"), first->first + 1);
  ASSERT_TRUE(first_again);
  EXPECT_EQ(undefined_names(first_again->second), std::set<std::string>{"replacement"});

  // Deleted: the path entry is skipped silently.
  fs::remove(file);
  client.open(doc_uri("third.spec"), text);
  auto third = client.wait_diagnostics(doc_uri("third.spec"));
  ASSERT_TRUE(third);
  EXPECT_EQ(undefined_names(third->second), (std::set<std::string>{"from_default", "replacement"}));
  EXPECT_EQ(client.stderr_text(), "");

  // Replaced by text that is not UTF-8: definitions before the bad line count, one report line.
  std::ofstream(file, std::ios::binary) << "%from_default 1\n%bad \xff\xfe\n%replacement 3\n";
  client.open(doc_uri("fourth.spec"), text);
  auto fourth = client.wait_diagnostics(doc_uri("fourth.spec"));
  ASSERT_TRUE(fourth);
  EXPECT_EQ(undefined_names(fourth->second), std::set<std::string>{"replacement"});
  const std::string err = client.stderr_text();
  EXPECT_EQ(err.rfind("Ошибка чтения \"" + file.string() + "\": ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // The hover of the first document still shows the definition from the first reading.
  const Json hover = hover_at(client, doc_uri("first.spec"), 0, 4);
  ASSERT_TRUE(hover["result"].is_object()) << hover.dump();
  const std::string shown = hover["result"]["contents"]["value"].get<std::string>();
  EXPECT_NE(shown.find("%{from_default}"), std::string::npos) << shown;
  EXPECT_NE(shown.find("`1`"), std::string::npos) << shown;
}

TEST(Faults, ConfigurationDirectoryCannotBeCreated) {
  // CI runs as root, so permissions cannot stop the creation: a regular file stands where the
  // configuration directory belongs.
  LspClient client;
  const fs::path blocker = client.config_home() / "quillet-workspace";
  std::ofstream(blocker) << "not a directory";
  client.initialize();
  const std::string uri = doc_uri("no-config-dir.spec");
  client.open(uri, "%{undefined_here}\n");
  auto question = client.wait_server_request("window/showMessageRequest");
  ASSERT_TRUE(question);
  EXPECT_EQ(question->second["params"]["actions"],
            Json::array({Json{{"title", "default"}}, Json{{"title", "velmora"}}}));
  auto published = client.wait_diagnostics(uri);
  ASSERT_TRUE(published);
  EXPECT_EQ(undefined_names(published->second), std::set<std::string>{"undefined_here"});
  EXPECT_TRUE(fs::is_regular_file(blocker));
  std::ifstream in(blocker);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "not a directory");
  EXPECT_EQ(client.stderr_text(), "");
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
}

} // namespace
} // namespace quillet::test
