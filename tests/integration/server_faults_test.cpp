// The server's fault table through the real binary: a configuration too deep to parse, macro
// paths that read without end under a memory cap, an open that fails for want of memory, editors
// that leave questions or the refresh unanswered or echo ids in another JSON type, a burst of
// closes, a client that writes faster than the server works, and a frame whose length is short.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "lsp_client.h"
#include "reliability.h"

namespace quillet::test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer runtimes reserve far more memory than a cap allows and keep freed memory.
constexpr bool memory_caps_apply = false;
#else
constexpr bool memory_caps_apply = true;
#endif

Json hover_at(LspClient &client, const std::string &uri, int line, int character) {
  return client.call(
      "textDocument/hover",
      {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}});
}

/// No publication for `uri` so far.
bool publishes_none(const LspClient &client, const std::string &uri) {
  for (const Json &m : client.messages())
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri)
      return false;
  return true;
}

std::string quoted_list(const std::vector<std::string> &items) {
  std::string out = "[";
  for (const auto &item : items)
    out += (out.size() > 1 ? ", \"" : "\"") + item + "\"";
  return out + "]";
}

TEST(ServerFaults, ConfigurationTooDeepFallsBackToTheDefaultProfiles) {
  std::string deep = "[";
  for (int n = 0; n < 40000; ++n)
    deep += "profile.";
  deep += "x]\n";
  LspClient client(LspClient::Options{deep});
  client.initialize();
  const std::string uri = doc_uri("deep.spec");
  client.open(uri, "%{undefined_deep}\n");
  auto question = client.wait_server_request("window/showMessageRequest");
  ASSERT_TRUE(question);
  EXPECT_EQ(question->second["params"]["actions"],
            Json::array({Json{{"title", "default"}}, Json{{"title", "velmora"}}}));
  auto published = client.wait_diagnostics(uri);
  ASSERT_TRUE(published);
  EXPECT_EQ(undefined_names(published->second), std::set<std::string>{"undefined_deep"});
}

TEST(ServerFaults, EndlessMacroPathsUnderAMemoryCapStillPublish) {
  const testing::TempDir scratch;
  const fs::path sparse = scratch / "sparse.macros";
  { std::ofstream out(sparse); }
  fs::resize_file(sparse, std::uintmax_t{2} << 30);
  std::ofstream(scratch / "good.macros") << "%from_good 1\n";
  const std::string config =
      "[profile.default.macros]\npath = " +
      quoted_list({"/proc/self", sparse.string(), (scratch / "good.macros").string()}) + "\n";
  LspClient client(LspClient::Options{config});
  if (memory_caps_apply)
    client.limit_data(std::size_t{512} << 20);
  client.initialize();
  const std::string uri = doc_uri("proc.spec");
  client.open(uri, "%{from_good} %{from_nowhere}\n");
  auto published = client.wait_diagnostics(uri);
  ASSERT_TRUE(published);
  EXPECT_EQ(undefined_names(published->second), std::set<std::string>{"from_nowhere"});
  client.close_input();
  EXPECT_EQ(client.wait_exit(), 0);
  const std::string err = client.stderr_text();
  EXPECT_NE(err.find("Ошибка чтения \"" + sparse.string() + "\": File too large\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Ошибка чтения \"/proc/self/"), std::string::npos) << err;
}

TEST(ServerFaults, OpenThatRunsOutOfMemoryIsReportedAndOpensUnderTheDefault) {
  if (!memory_caps_apply)
    GTEST_SKIP() << "a memory cap cannot be set under a sanitizer";
  // Macro files whose definitions together need more than the cap: loading the profile fails.
  const testing::TempDir scratch;
  std::vector<std::string> paths;
  for (int file = 0; file < 8; ++file) {
    const fs::path path = scratch / ("big" + std::to_string(file) + ".macros");
    std::ofstream out(path);
    std::string chunk;
    for (int n = 0; n < 300000; ++n)
      chunk += "%m" + std::to_string(file) + "_" + std::to_string(n) + " 1\n";
    out << chunk;
    paths.push_back(path.string());
  }
  const std::string config = "[profile.default.macros]\npath = " + quoted_list(paths) + "\n";
  // One heap for every thread, as memory is for the machine: a cap on the data segment would
  // otherwise count the space that one thread freed against every other thread.
  LspClient client(LspClient::Options{config}, {"MALLOC_ARENA_MAX=1"});
  client.limit_data(std::size_t{160} << 20);
  client.initialize();
  const std::string uri = doc_uri("starved.spec");
  client.open(uri, "%{m0_1} %{undefined_here}\n");
  auto warning =
      client.wait_for([](const Json &m) { return m.value("method", "") == "window/showMessage"; });
  ASSERT_TRUE(warning) << client.stderr_text();
  EXPECT_EQ(warning->second["params"],
            (Json{{"type", 2},
                  {"message", "Не удалось загрузить профиль 'default' для файла " + uri +
                                  " — файл будет проанализирован без профиля"}}));
  auto published = client.wait_diagnostics(uri);
  ASSERT_TRUE(published) << client.stderr_text();
  EXPECT_EQ(undefined_names(published->second), (std::set<std::string>{"m0_1", "undefined_here"}));
  EXPECT_TRUE(hover_at(client, uri, 0, 3).contains("result"));
}

TEST(ServerFaults, FourUnansweredQuestionsLeaveTheWorkersFree) {
  LspClient client;
  client.on_profile_question([](const Json &request) -> std::optional<Json> {
    if (request["params"]["message"].get<std::string>().find("/held") != std::string::npos)
      return std::nullopt;
    return Json{{"result", {{"title", "default"}}}};
  });
  client.initialize();
  for (int n = 0; n < 4; ++n)
    client.open(doc_uri("held" + std::to_string(n) + ".spec"), "%{held}\n");
  std::size_t from = 0;
  for (int n = 0; n < 4; ++n) {
    auto question = client.wait_server_request("window/showMessageRequest", from);
    ASSERT_TRUE(question) << n;
    from = question->first + 1;
  }
  // Another document is opened, published and hovered while all four questions are open.
  const std::string other = doc_uri("other.spec");
  client.open(other, "%global ready 1\n%{ready} %{missing}\n");
  auto published = client.wait_diagnostics(other);
  ASSERT_TRUE(published);
  EXPECT_EQ(undefined_names(published->second), std::set<std::string>{"missing"});
  const Json hover = hover_at(client, other, 1, 3);
  ASSERT_TRUE(hover.contains("result")) << hover.dump();
  EXPECT_NE(hover["result"], nullptr);
  for (int n = 0; n < 4; ++n)
    EXPECT_TRUE(publishes_none(client, doc_uri("held" + std::to_string(n) + ".spec")));
}

TEST(ServerFaults, UnansweredRefreshStillPublishes) {
  LspClient client;
  client.on_other_request([](const Json &) { return std::nullopt; });
  client.initialize();
  const std::string uri = doc_uri("norefresh.spec");
  client.open(uri, "%{undefined_one}\n");
  auto refresh = client.wait_server_request("workspace/semanticTokens/refresh");
  ASSERT_TRUE(refresh);
  // Other work goes on meanwhile.
  EXPECT_EQ(hover_at(client, doc_uri("closed.spec"), 0, 0)["result"], nullptr);
  auto published = client.wait_diagnostics(uri);
  ASSERT_TRUE(published);
  EXPECT_GT(published->first, refresh->first);
  EXPECT_EQ(undefined_names(published->second), std::set<std::string>{"undefined_one"});
  // A late answer is ignored: nothing is published twice.
  client.answer(refresh->second["id"], {{"result", nullptr}});
  EXPECT_TRUE(hover_at(client, uri, 0, 3).contains("result"));
  int publications = 0;
  for (const Json &m : client.messages())
    publications += m.value("method", "") == "textDocument/publishDiagnostics";
  EXPECT_EQ(publications, 1);
}

TEST(ServerFaults, AnswerIdsInStringOrFloatFormMatch) {
  const testing::TempDir scratch;
  std::ofstream(scratch / "velmora.macros") << "%from_velmora 1\n";
  const std::string config = "[profile.default]\n[profile.velmora.macros]\npath = " +
                             quoted_list({(scratch / "velmora.macros").string()}) + "\n";
  const struct {
    const char *name;
    std::function<Json(std::int64_t)> form;
  } cases[] = {
      {"string", [](std::int64_t id) { return Json(std::to_string(id)); }},
      {"float", [](std::int64_t id) { return Json(static_cast<double>(id)); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LspClient client(LspClient::Options{config});
    client.on_profile_question([](const Json &) { return std::nullopt; });
    client.on_other_request([](const Json &) { return std::nullopt; });
    client.initialize();
    const std::string uri = doc_uri("ids.spec");
    client.open(uri, "%{from_velmora} %{from_nowhere}\n");
    auto question = client.wait_server_request("window/showMessageRequest");
    ASSERT_TRUE(question);
    const Json id = c.form(question->second["id"].get<std::int64_t>());
    client.send_body(
        Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"title", "velmora"}}}}.dump());
    auto refresh = client.wait_server_request("workspace/semanticTokens/refresh");
    ASSERT_TRUE(refresh) << "the answer was not matched to the question";
    client.send_body(Json{
        {"jsonrpc", "2.0"},
        {"id", c.form(refresh->second["id"].get<std::int64_t>())},
        {"result",
         nullptr}}.dump());
    auto published = client.wait_diagnostics(uri);
    ASSERT_TRUE(published);
    EXPECT_EQ(undefined_names(published->second), std::set<std::string>{"from_nowhere"});
  }
}

TEST(ServerFaults, FiveThousandClosesThenAHover) {
  LspClient client;
  client.initialize();
  // Documents made by changes (no question, no refresh), published, then all closed at once.
  constexpr int documents = 5000;
  for (int n = 0; n < documents; ++n)
    client.change(doc_uri("closing/" + std::to_string(n) + ".spec"),
                  "Name: n" + std::to_string(n) + "\n%{undefined_" + std::to_string(n) + "}\n");
  const std::string last = doc_uri("closing/" + std::to_string(documents - 1) + ".spec");
  ASSERT_TRUE(client.wait_diagnostics(last));
  for (int n = 0; n < documents; ++n)
    client.close(doc_uri("closing/" + std::to_string(n) + ".spec"));
  // The hover on the last closed document waits for its close and is answered as not open.
  const Json hover = hover_at(client, last, 1, 3);
  ASSERT_TRUE(hover.contains("result")) << hover.dump();
  EXPECT_EQ(hover["result"], nullptr);
}

/// Peak resident memory (VmHWM) of process `pid` in KiB, or nothing.
std::optional<long> peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return std::nullopt;
}

TEST(ServerFaults, FastClientsChangesKeepMemoryBounded) {
  // 200 full-text changes of a 1.4 MB document written as fast as the pipe takes them.
  std::string text = "Name: fast\nVersion: 1\n%description\n";
  while (text.size() < 1400000)
    text += "A line of the description, long enough to make the document large quickly.\n";
  LspClient client;
  client.initialize();
  const std::string uri = doc_uri("fast.spec");
  client.open(uri, text);
  ASSERT_TRUE(client.wait_diagnostics(uri));
  const auto before = peak_kib(client.pid());
  // Fewer under a sanitizer, where the memory figure is not checked and every change is slow.
  constexpr int changes = memory_caps_apply ? 200 : 30;
  for (int n = 0; n < changes; ++n)
    client.change(uri, text + "%{undefined_" + std::to_string(n) + "}\n");
  // Every change is applied in order: the last publication names the last change.
  bool last_seen = false;
  ASSERT_TRUE(feed_until(client, [&](const Json &m) {
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri)
      last_seen = undefined_names(m).count("undefined_" + std::to_string(changes - 1)) == 1;
    return last_seen;
  }));
  const auto peak = peak_kib(client.pid());
  ASSERT_TRUE(before && peak);
  std::cout << "peak resident KiB: after the open " << *before << ", after " << changes
            << " changes " << *peak << "\n";
  if (memory_caps_apply) {
    EXPECT_LE(*peak, 150 * 1024) << "the changes were held without bound";
  }
}

TEST(ServerFaults, FrameWithAShortLengthDoesNotLoseTheNextMessage) {
  LspClient client;
  client.initialize();
  const std::string body = Json{{"jsonrpc", "2.0"},
                                {"id", 71},
                                {"method", "textDocument/hover"},
                                {"params",
                                 {{"textDocument", {{"uri", doc_uri("a.spec")}}},
                                  {"position", {{"line", 0}, {"character", 0}}}}}}
                               .dump();
  const std::string good = Json{{"jsonrpc", "2.0"},
                                {"id", 72},
                                {"method", "textDocument/hover"},
                                {"params",
                                 {{"textDocument", {{"uri", doc_uri("b.spec")}}},
                                  {"position", {{"line", 0}, {"character", 0}}}}}}
                               .dump();
  client.send_raw("Content-Length: " + std::to_string(body.size() - 1) + "\r\n\r\n" + body +
                  "Content-Length: " + std::to_string(good.size()) + "\r\n\r\n" + good);
  auto answer = client.wait_response(72);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["result"], nullptr);
}

} // namespace
} // namespace quillet::test
