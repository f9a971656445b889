// Hover, completion, definition and code actions through the real binary: the protocol shape
// of each answer (members present and absent) for an open document, and null otherwise.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lsp_client.h"

namespace quillet::test {
namespace {

std::set<std::string> keys_of(const Json &object) {
  std::set<std::string> keys;
  for (auto &[key, value] : object.items())
    keys.insert(key);
  return keys;
}

Json at(const std::string &uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}},
          {"position", {{"line", line}, {"character", character}}}};
}

class Assist : public ::testing::Test {
protected:
  void SetUp() override {
    client.initialize();
    client.open(uri, "%define ver 1.0\nVersion: %{ver}\n");
    ASSERT_TRUE(client.wait_diagnostics(uri));
  }
  LspClient client;
  const std::string uri = doc_uri("assist.spec");
};

TEST_F(Assist, HoverIsMarkdownWithoutRange) {
  const Json response = client.call("textDocument/hover", at(uri, 1, 12));
  EXPECT_EQ(response["result"],
            (Json{{"contents",
                   {{"kind", "markdown"},
                    {"value", "🧩 **Макрос** `%{ver}`\n\n---\n\n**Значение:** "
                              "`1.0\n`\n\n**Файл:** "
                              "`/work/tests/assist.spec` (строка `1`)\n"}}}}));
  for (const Json &params : {at(uri, 9, 0), at(doc_uri("unknown.spec"), 0, 0)}) {
    const Json none = client.call("textDocument/hover", params);
    ASSERT_TRUE(none.contains("result"));
    EXPECT_TRUE(none["result"].is_null());
  }
}

TEST_F(Assist, CompletionItemsHaveExactlyTheirMembers) {
  const Json response = client.call("textDocument/completion", at(uri, 1, 0));
  const Json &items = response["result"];
  ASSERT_TRUE(items.is_array());
  std::size_t macros = 0;
  std::size_t keywords = 0;
  bool saw_ver = false;
  for (const Json &item : items) {
    SCOPED_TRACE(item.dump());
    if (item["kind"] == 6) {
      EXPECT_EQ(keywords, 0u) << "macros come first";
      ++macros;
      EXPECT_EQ(keys_of(item),
                (std::set<std::string>{"label", "kind", "detail", "documentation", "insertText"}));
      EXPECT_EQ(item["insertText"], item["label"]);
      EXPECT_EQ(item["detail"], "Определённый макрос");
      if (item["label"] == "%{ver}") {
        saw_ver = true;
        EXPECT_EQ(item["documentation"], "1.0\n"); // the body runs to the line feed
      }
    } else {
      ++keywords;
      EXPECT_EQ(item["kind"], 14);
      EXPECT_EQ(keys_of(item), (std::set<std::string>{"label", "kind", "detail", "documentation",
                                                      "insertText", "insertTextFormat"}));
      EXPECT_EQ(item["insertTextFormat"], 2);
    }
  }
  EXPECT_TRUE(saw_ver);
  EXPECT_EQ(keywords, 79u);
  EXPECT_EQ(items.back()["label"], "ExcludeOS");
  const Json none = client.call("textDocument/completion", at(doc_uri("unknown.spec"), 0, 0));
  ASSERT_TRUE(none.contains("result"));
  EXPECT_TRUE(none["result"].is_null());
}

TEST_F(Assist, DefinitionIsOneLocation) {
  const Json response = client.call("textDocument/definition", at(uri, 1, 0));
  const Json &location = response["result"];
  EXPECT_EQ(keys_of(location), (std::set<std::string>{"uri", "range"}));
  EXPECT_EQ(location["uri"], uri);
  EXPECT_EQ(location["range"]["start"]["line"], 0);
  for (const Json &params : {at(uri, 7, 0), at(doc_uri("unknown.spec"), 1, 0)}) {
    const Json none = client.call("textDocument/definition", params);
    ASSERT_TRUE(none.contains("result"));
    EXPECT_TRUE(none["result"].is_null());
  }
}

TEST_F(Assist, CodeActionsCarryOneDocumentEdit) {
  const Json params{
      {"textDocument", {{"uri", uri}}},
      {"range",
       {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
      {"context", {{"diagnostics", Json::array()}}}};
  const Json actions = client.call("textDocument/codeAction", params)["result"];
  ASSERT_TRUE(actions.is_array());
  ASSERT_FALSE(actions.empty());
  for (const Json &action : actions) {
    SCOPED_TRACE(action.dump());
    EXPECT_EQ(keys_of(action),
              (std::set<std::string>{"title", "kind", "diagnostics", "edit", "isPreferred"}));
    EXPECT_EQ(keys_of(action["edit"]), std::set<std::string>{"changes"});
    EXPECT_EQ(keys_of(action["edit"]["changes"]), std::set<std::string>{uri});
    EXPECT_FALSE(action["diagnostics"].empty());
  }
  EXPECT_EQ(actions[0]["title"], "Выровнять значение тега Version");
  // The range is not consulted.
  Json elsewhere = params;
  elsewhere["range"]["start"]["line"] = 1;
  elsewhere["range"]["end"]["line"] = 1;
  EXPECT_EQ(client.call("textDocument/codeAction", elsewhere)["result"], actions);

  // A document in standard form has none.
  const std::size_t from = client.message_count();
  client.change(uri, "# nothing to fix\n");
  ASSERT_TRUE(client.wait_diagnostics(uri, from));
  const Json clean = client.call("textDocument/codeAction", params);
  ASSERT_TRUE(clean.contains("result"));
  EXPECT_TRUE(clean["result"].is_null());
}

} // namespace
} // namespace quillet::test
