// The profile question on open and the change-profile command, through the real binary.
// A profile "withmacros" reads a macro file defining `foo`; whether a document's `%{foo}` is
// reported as undefined shows which profile was loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "files.h"
#include "lsp_client.h"

namespace quillet::test {
namespace {

// Owns a temporary directory with one macro file defining `foo`; config() names that file as the
// only macro path of profile "withmacros". It must outlive every client given that config, since
// the server reads the file by path.
class MacroDir {
public:
  MacroDir() { dir_.write("macros.test", "%foo 1\n"); }
  // For a directory "/tmp/d" the result is `[profile.withmacros.macros]` followed by `path =
  // ["/tmp/d/macros.test"]`.
  std::string config() const {
    return "[profile.withmacros.macros]\npath = [\"" + (dir_ / "macros.test").string() + "\"]\n";
  }

private:
  testing::TempDir dir_;
};

// Uses `foo` once, so the publication reports it as undefined exactly when the macro file was not
// loaded.
const std::string text = "%{foo}\n";

// Matches the name inside single quotes, so "foo" is found in a message quoting 'foo' but not in
// one quoting 'foobar'.
bool undefined(const Json &publish, const std::string &name) {
  for (const Json &d : publish["params"]["diagnostics"])
    if (d.value("message", "").find("'" + name + "'") != std::string::npos)
      return true;
  return false;
}

bool foo_undefined(const Json &publish) { return undefined(publish, "foo"); }

bool is_show_message(const Json &m) { return m.value("method", "") == "window/showMessage"; }

// Collects the params of every window/showMessage in arrival order, so tests can compare the whole
// list against the expected warnings.
std::vector<Json> show_messages(const LspClient &client) {
  std::vector<Json> out;
  for (const Json &m : client.messages())
    if (is_show_message(m))
      out.push_back(m["params"]);
  return out;
}

// Counts server requests and notifications alike; each comparison adds 0 or 1.
std::size_t count_method(const LspClient &client, const std::string &method) {
  std::size_t n = 0;
  for (const Json &m : client.messages())
    n += m.value("method", "") == method;
  return n;
}

// Leaves "arguments" out entirely when `arguments` is null, so cases can test a command with no
// arguments member. call() blocks until the response arrives, or returns null Json at the
// deadline.
Json execute(LspClient &client, const Json &arguments,
             const std::string &command = "quillet.changeProfile") {
  Json params{{"command", command}};
  if (!arguments.is_null())
    params["arguments"] = arguments;
  return client.call("workspace/executeCommand", params);
}

// Each case starts its own server, so a profile chosen in one case cannot carry over to the next.
TEST(Profiles, AnswersToTheQuestionSelectTheProfile) {
  MacroDir dir;
  struct Case {
    const char *name;
    Json answer;
    bool foo_known;
  };
  // Only a result that is an object whose title names a configured profile loads "withmacros". A
  // dismissal, an error, an unknown title or a bare string all leave `foo` undefined.
  const std::vector<Case> cases{
      {"offered title", {{"result", {{"title", "withmacros"}}}}, true},
      {"title with extra members", {{"result", {{"title", "withmacros"}, {"x", 1}}}}, true},
      {"dismissed", {{"result", nullptr}}, false},
      {"error answer", {{"error", {{"code", -32603}, {"message", "no"}}}}, false},
      {"unknown title", {{"result", {{"title", "invented"}}}}, false},
      {"not an action item", {{"result", "withmacros"}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LspClient client({dir.config()});
    // The answerer captures `c` by reference. The client is destroyed at the end of each
    // iteration, before `c` moves on.
    client.on_profile_question([&](const Json &) { return c.answer; });
    client.initialize();
    client.open(doc_uri("p.spec"), text);
    auto question = client.wait_server_request("window/showMessageRequest");
    ASSERT_TRUE(question);
    // One configured profile: still asked, with that single action.
    EXPECT_EQ(question->second["params"]["actions"], Json::array({Json{{"title", "withmacros"}}}));
    auto publish = client.wait_diagnostics(doc_uri("p.spec"));
    ASSERT_TRUE(publish);
    EXPECT_EQ(foo_undefined(publish->second), !c.foo_known);
    // No case, not even a refused or malformed answer, may make the server show a message.
    EXPECT_TRUE(show_messages(client).empty());
  }
}

TEST(Profiles, NoProfileWarnsAndAsksNothing) {
  // An empty [profile] table configures no profile at all. The server is then expected to warn
  // (type 2, Warning) and ask nothing.
  LspClient client({"[profile]\n"});
  client.initialize();
  const std::string uri = doc_uri("none.spec");
  client.open(uri, text);
  auto publish = client.wait_diagnostics(uri);
  ASSERT_TRUE(publish);
  EXPECT_TRUE(foo_undefined(publish->second));
  const Json warning{
      {"type", 2},
      {"message", "Не найдено профилей — файл " + uri + " будет проанализирован с 'velmora'"}};
  EXPECT_EQ(show_messages(client), std::vector<Json>{warning});
  EXPECT_EQ(count_method(client, "window/showMessageRequest"), 0u);
}

// One server runs every case. Each case waits only from the count taken before its command, so an
// earlier case's warning is never matched.
TEST(ChangeProfile, WarningsWithoutAQuestion) {
  LspClient client;
  client.initialize();
  struct Case {
    const char *name;
    Json arguments;
    std::string command;
    std::string message;
  };
  // The first case differs from the real command only in letter case and must still be unknown. A
  // non-string argument with nothing open gets the same warning as no argument.
  const std::vector<Case> cases{
      {"other command", nullptr, "Quillet.ChangeProfile",
       "Неизвестная команда: Quillet.ChangeProfile"},
      {"no document open", nullptr, "quillet.changeProfile",
       "Нет открытых файлов для смены профиля."},
      {"no document open, non-string argument", Json::array({42}), "quillet.changeProfile",
       "Нет открытых файлов для смены профиля."},
      {"document not open", Json::array({doc_uri("closed.spec")}), "quillet.changeProfile",
       "Файл " + doc_uri("closed.spec") + " не найден среди открытых"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t from = client.message_count();
    const Json response = execute(client, c.arguments, c.command);
    // The command's response is a null result in every case; the warning comes as a separate
    // notification.
    ASSERT_TRUE(response.contains("result"));
    EXPECT_TRUE(response["result"].is_null());
    auto warning = client.wait_for(is_show_message, from);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->second["params"], (Json{{"type", 2}, {"message", c.message}}));
  }
  EXPECT_EQ(count_method(client, "window/showMessageRequest"), 0u);
}

// One server runs every case in turn, so each switch starts from the profile that the previous
// case left.
TEST(ChangeProfile, SwitchesRepublishesAndConfirms) {
  MacroDir dir;
  LspClient client({dir.config()});
  // Read by the answerer and written by the test, possibly on different threads, so both sides go
  // through `answer_mutex`. It starts as a dismissal, so the open leaves `foo` undefined.
  Json next_answer = {{"result", nullptr}};
  std::mutex answer_mutex;
  client.on_profile_question([&](const Json &) -> std::optional<Json> {
    std::lock_guard guard(answer_mutex);
    return next_answer;
  });
  client.initialize();
  const std::string uri = doc_uri("switch.spec");
  client.open(uri, text);
  auto opened = client.wait_diagnostics(uri);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(foo_undefined(opened->second));
  // Baseline for the check after the loop that profile switches send no
  // workspace/semanticTokens/refresh.
  const std::size_t refreshes = count_method(client, "workspace/semanticTokens/refresh");

  struct Case {
    const char *name;
    Json arguments;
    Json answer;
    std::string profile;
    bool foo_known;
  };
  // Expected outcomes alternate (known, unknown, known, unknown), so a case whose publication kept
  // the previous analysis fails. An invented title is confirmed by name, yet `foo` stays
  // undefined.
  const std::vector<Case> cases{
      {"URI argument",
       Json::array({uri, "ignored"}),
       {{"result", {{"title", "withmacros"}}}},
       "withmacros",
       true},
      {"no argument: the one open document", nullptr, {{"result", nullptr}}, "default", false},
      {"non-URL argument",
       Json::array({"not a url"}),
       {{"result", {{"title", "withmacros"}}}},
       "withmacros",
       true},
      {"invented title",
       Json::array({uri}),
       {{"result", {{"title", "invented"}}}},
       "invented",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard guard(answer_mutex);
      // Set before the command is sent, so the question it raises gets this case's answer.
      next_answer = c.answer;
    }
    const std::size_t from = client.message_count();
    const Json response = execute(client, c.arguments);
    ASSERT_TRUE(response.contains("result"));
    EXPECT_TRUE(response["result"].is_null());
    auto question = client.wait_server_request("window/showMessageRequest", from);
    ASSERT_TRUE(question);
    auto publish = client.wait_diagnostics(uri, from);
    ASSERT_TRUE(publish);
    EXPECT_FALSE(publish->second["params"].contains("version"));
    EXPECT_EQ(foo_undefined(publish->second), !c.foo_known);
    auto confirmation = client.wait_for(is_show_message, from);
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(
        confirmation->second["params"],
        (Json{{"type", 3},
              {"message", "Профиль для файла '" + uri + "' переключён на '" + c.profile + "'"}}));
    // The expected order is: question, then the republication, then the confirmation.
    EXPECT_LT(question->first, publish->first);
    EXPECT_LT(publish->first, confirmation->first);
  }
  EXPECT_EQ(count_method(client, "workspace/semanticTokens/refresh"), refreshes);

  // A later change keeps the profile in force (the last one: "invented", so foo is unknown);
  // switch back first to see the macro file's definition survive a change.
  {
    std::lock_guard guard(answer_mutex);
    next_answer = {{"result", {{"title", "withmacros"}}}};
  }
  // The response arrives after the switch's publication and confirmation (the order checked in the
  // next test). Counting from after it therefore finds only the change's publication.
  execute(client, Json::array({uri}));
  const std::size_t from = client.message_count();
  client.change(uri, text);
  auto changed = client.wait_diagnostics(uri, from);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(foo_undefined(changed->second));
}

// A response (no "method") to the request numbered `id`.
bool answers(const Json &m, int id) { return !m.contains("method") && m.value("id", Json()) == id; }

Json hover_params(const std::string &uri) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 3}}}};
}

// The question holds neither a worker nor the store: hovers and changes of the same and of
// another document are served while it is open, and the answer applies the profile to the
// document's latest text.
TEST(ChangeProfile, WorkGoesOnWhileTheQuestionIsOpen) {
  MacroDir dir;
  LspClient client({dir.config()});
  // Dismisses the two questions raised by the opens. It is replaced below by an answerer that
  // holds the command's question until answer() is called.
  client.on_profile_question([](const Json &) { return Json{{"result", nullptr}}; });
  client.initialize();
  const std::string uri = doc_uri("same.spec");
  const std::string other = doc_uri("other.spec");
  client.open(uri, text);
  client.open(other, text);
  ASSERT_TRUE(client.wait_diagnostics(uri));
  ASSERT_TRUE(client.wait_diagnostics(other));
  const Json hover_before = client.call("textDocument/hover", hover_params(uri));
  ASSERT_TRUE(hover_before.contains("result"));

  client.on_profile_question([](const Json &) { return std::nullopt; });
  const std::size_t from = client.message_count();
  // request() rather than call(): the response must not come until the question is answered, and
  // call() would block the test on it.
  const int command =
      client.request("workspace/executeCommand",
                     {{"command", "quillet.changeProfile"}, {"arguments", Json::array({uri})}});
  auto question = client.wait_server_request("window/showMessageRequest", from);
  ASSERT_TRUE(question);

  // Hovers on both documents answer from the analysis in force.
  for (const std::string &target : {uri, other}) {
    SCOPED_TRACE(target);
    const Json hover = client.call("textDocument/hover", hover_params(target));
    ASSERT_TRUE(hover.contains("result"));
    EXPECT_EQ(hover["result"], hover_before["result"]);
  }
  // Changes of both documents are analysed and published, still under the old profile.
  const std::string latest = "%{foo}\n%{bar}\n";
  for (const std::string &target : {uri, other}) {
    SCOPED_TRACE(target);
    const std::size_t before = client.message_count();
    client.change(target, latest);
    auto changed = client.wait_diagnostics(target, before);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(undefined(changed->second, "foo"));
    EXPECT_TRUE(undefined(changed->second, "bar"));
  }
  for (const Json &m : client.messages())
    EXPECT_FALSE(answers(m, command)) << "the command answered before the question";

  // Publication and confirmation are searched from here, so the publications of the changes above
  // are not taken for the switch's.
  const std::size_t answered = client.message_count();
  client.answer(question->second["id"], {{"result", {{"title", "withmacros"}}}});
  auto publish = client.wait_diagnostics(uri, answered);
  auto confirmation = client.wait_for(is_show_message, answered);
  auto command_answer = client.wait_for([&](const Json &m) { return answers(m, command); }, from);
  ASSERT_TRUE(publish && confirmation && command_answer);
  // The new profile defines foo; bar comes from the text changed while the question was open.
  EXPECT_FALSE(undefined(publish->second, "foo"));
  EXPECT_TRUE(undefined(publish->second, "bar"));
  EXPECT_TRUE(command_answer->second["result"].is_null());
  EXPECT_EQ(confirmation->second["params"]["message"],
            "Профиль для файла '" + uri + "' переключён на 'withmacros'");
  EXPECT_LT(publish->first, confirmation->first);
  // The command's response comes last, after the republication and confirmation it caused.
  EXPECT_LT(confirmation->first, command_answer->first);
  // The other document keeps its profile.
  const std::size_t later = client.message_count();
  // A change of `other` after the switch still reports `foo`, so the switch applied only to the
  // named document.
  client.change(other, latest);
  auto other_publish = client.wait_diagnostics(other, later);
  ASSERT_TRUE(other_publish);
  EXPECT_TRUE(undefined(other_publish->second, "foo"));
}

// A document closed while the question is open is not switched: the answer gets the not-found
// warning and the command still answers null.
TEST(ChangeProfile, DocumentClosedDuringTheQuestion) {
  LspClient client;
  client.initialize();
  const std::string uri = doc_uri("gone.spec");
  client.open(uri, text);
  ASSERT_TRUE(client.wait_diagnostics(uri));
  // The open's question was already answered by the default answerer; this one holds the command's
  // question open.
  client.on_profile_question([](const Json &) { return std::nullopt; });
  const std::size_t from = client.message_count();
  const int command =
      client.request("workspace/executeCommand",
                     {{"command", "quillet.changeProfile"}, {"arguments", Json::array({uri})}});
  auto question = client.wait_server_request("window/showMessageRequest", from);
  ASSERT_TRUE(question);
  client.close(uri);
  // A request after the close about the same document shows that the close has taken effect.
  const Json hover = client.call("textDocument/hover", hover_params(uri));
  ASSERT_TRUE(hover.contains("result"));
  // A null hover result shows the server no longer holds the document.
  EXPECT_TRUE(hover["result"].is_null());

  // The title would be a valid answer; the warning comes only because the document is gone.
  client.answer(question->second["id"], {{"result", {{"title", "velmora"}}}});
  auto command_answer = client.wait_for([&](const Json &m) { return answers(m, command); }, from);
  ASSERT_TRUE(command_answer);
  EXPECT_TRUE(command_answer->second["result"].is_null());
  auto warning = client.wait_for(is_show_message, from);
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->second["params"],
            (Json{{"type", 2}, {"message", "Файл " + uri + " не найден среди открытых"}}));
  EXPECT_LT(warning->first, command_answer->first);
  // Nothing is published after the command, so the closed document was not analysed again.
  for (std::size_t i = from; i < client.message_count(); ++i)
    EXPECT_NE(client.messages()[i].value("method", ""), "textDocument/publishDiagnostics");
}

} // namespace
} // namespace quillet::test
