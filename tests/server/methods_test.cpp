// The method table: sorted (the connection looks names up by binary search) and holding
// exactly the handled methods with their kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "server/backend.h"
#include "server/methods.h"

namespace quillet::server {
namespace {

class NullClient : public transport::Client {
public:
  void notify(std::string_view, Json) override {}
  transport::Reply request(std::string_view, Json) override { return {}; }
};

TEST(MethodTable, SortedAndComplete) {
  NullClient client;
  Backend backend(client);
  const auto table = method_table(backend);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const auto &a, const auto &b) { return a.name < b.name; }));
  using K = transport::Method::Kind;
  std::vector<std::pair<std::string, K>> entries;
  entries.reserve(table.size());
  for (const auto &method : table)
    entries.emplace_back(std::string(method.name), method.kind);
  const std::vector<std::pair<std::string, K>> expected{
      {"initialize", K::Request},
      {"initialized", K::Notification},
      {"shutdown", K::Request},
      {"textDocument/codeAction", K::Request},
      {"textDocument/completion", K::Request},
      {"textDocument/definition", K::Request},
      {"textDocument/didChange", K::Notification},
      {"textDocument/didClose", K::Notification},
      {"textDocument/didOpen", K::Notification},
      {"textDocument/hover", K::Request},
      {"textDocument/semanticTokens/full", K::Request},
      {"workspace/executeCommand", K::Request},
  };
  EXPECT_EQ(entries, expected);
  for (const auto &method : table)
    EXPECT_EQ(method.inline_on_reader, method.name == "initialize" || method.name == "shutdown")
        << method.name;
}

} // namespace
} // namespace quillet::server
