// The method table as the connection relies on it: names it can binary-search, params decoded
// before anything runs, document notifications keyed by their document so that the changes of
// one document take effect in arrival order, requests about a document waiting for those
// changes, notifications that never answer, and params of the wrong shape refused with -32602.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "server/backend.h"
#include "server/methods.h"
#include "util/unique_fd.h"
#include "wire.h"

namespace quillet::server {
namespace {

using transport::Method;

class NullClient : public transport::Client {
public:
  void notify(std::string_view, Json) override {}
  transport::Reply request(std::string_view, Json) override { return {}; }
};

// One document, spelled two ways that name the same file.
constexpr std::string_view kSpelled = "FILE://localhost/home/u/./a.spec";
constexpr std::string_view kUri = "file:///home/u/a.spec";

struct Example {
  std::string params; // valid params, naming the document as kSpelled where it names one
  bool document;      // the method is about the document its params name
};

/// Valid params of every method; a method missing here fails the test.
const std::map<std::string, Example, std::less<>> &examples() {
  const std::string doc = R"("textDocument":{"uri":")" + std::string(kSpelled) + R"("})";
  const std::string position = R"("position":{"line":1,"character":2})";
  static const std::map<std::string, Example, std::less<>> table{
      {"initialize", {R"({"capabilities":{}})", false}},
      {"initialized", {"{}", false}},
      {"shutdown", {"null", false}},
      {"textDocument/codeAction", {"{" + doc + R"(,"context":{"diagnostics":[]}})", true}},
      {"textDocument/completion", {"{" + doc + "," + position + "}", true}},
      {"textDocument/definition", {"{" + doc + "," + position + "}", true}},
      {"textDocument/didChange", {"{" + doc + R"(,"contentChanges":[{"text":"x"}]})", true}},
      {"textDocument/didClose", {"{" + doc + "}", true}},
      {"textDocument/didOpen",
       {R"({"textDocument":{"uri":")" + std::string(kSpelled) + R"(","text":"Name: a\n"}})", true}},
      {"textDocument/hover", {"{" + doc + "," + position + "}", true}},
      {"textDocument/semanticTokens/full", {"{" + doc + "}", true}},
      {"workspace/executeCommand",
       {R"({"command":"quillet.profile","arguments":[")" + std::string(kSpelled) + R"("]})",
        false}},
  };
  return table;
}

/// Methods whose params are not read: anything binds.
bool ignores_params(std::string_view name) {
  return name == "initialize" || name == "initialized" || name == "shutdown";
}

class MethodTable : public ::testing::Test {
protected:
  NullClient client_;
  Backend backend_{client_};
  std::vector<Method> table_ = method_table(backend_);
};

TEST_F(MethodTable, NamesAreStrictlyAscending) {
  // The connection finds a method by binary search: a name out of order or twice is lost.
  for (std::size_t i = 1; i < table_.size(); ++i)
    EXPECT_LT(table_[i - 1].name, table_[i].name);
}

TEST_F(MethodTable, DocumentMethodsAreOrderedByTheirDocument) {
  for (const Method &method : table_) {
    SCOPED_TRACE(std::string(method.name));
    const auto example = examples().find(method.name);
    ASSERT_NE(example, examples().end()) << "no example params for this method";
    simdjson::dom::parser parser;
    const auto bound = method.bind(parser.parse(example->second.params));
    ASSERT_TRUE(bound.has_value()) << "valid params refused";
    const bool notification = method.kind == Method::Kind::Notification;
    // A notification never answers; a request always has something that answers it.
    if (notification) {
      EXPECT_FALSE(bound->respond);
    } else {
      EXPECT_TRUE(bound->run || bound->respond);
    }
    // Document work never runs on the reader thread.
    if (example->second.document) {
      EXPECT_FALSE(method.inline_on_reader);
    }
    if (!example->second.document) {
      EXPECT_EQ(bound->serial_key, "");
      EXPECT_EQ(bound->after_key, "");
    } else if (notification) {
      // Keyed by the normalised URI: every spelling of one document shares one order.
      EXPECT_EQ(bound->serial_key, kUri);
      EXPECT_EQ(bound->after_key, "");
    } else {
      // Waits for the document's earlier changes, but runs beside other requests.
      EXPECT_EQ(bound->serial_key, "");
      EXPECT_EQ(bound->after_key, kUri);
    }
  }
}

TEST_F(MethodTable, ParamsOfTheWrongShapeDoNotBind) {
  const char *const wrong[] = {"\"x\"",
                               "[]",
                               "42",
                               "{}",
                               R"({"textDocument":{"uri":"a.spec"}})",
                               R"({"textDocument":{"uri":3}})"};
  for (const Method &method : table_) {
    if (ignores_params(method.name))
      continue;
    SCOPED_TRACE(std::string(method.name));
    EXPECT_FALSE(
        method.bind(simdjson::simdjson_result<simdjson::dom::element>(simdjson::NO_SUCH_FIELD)))
        << "params missing";
    for (const char *params : wrong) {
      simdjson::dom::parser parser;
      EXPECT_FALSE(method.bind(parser.parse(std::string_view(params)))) << params;
    }
  }
}

// Through the connection: each request with params of the wrong shape is answered -32602 with
// its id, each such notification is dropped without a word.
TEST_F(MethodTable, WrongParamsAnswerInvalidParamsAndNotificationsNothing) {
  std::string input;
  std::vector<int> request_ids;
  int id = 0;
  for (const Method &method : table_) {
    if (ignores_params(method.name))
      continue;
    nlohmann::json message{{"jsonrpc", "2.0"}, {"method", method.name}, {"params", "x"}};
    if (method.kind == Method::Kind::Request) {
      message["id"] = ++id;
      request_ids.push_back(id);
    }
    input += testing::frame(message.dump());
  }
  ASSERT_FALSE(request_ids.empty());
  testing::StringInput feed(std::move(input));
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd out[2] = {UniqueFd(fds[0]), UniqueFd(fds[1])};
  testing::Drain drain(out[0].get());
  {
    transport::Connection connection(feed.source(), out[1].get());
    connection.serve(table_);
  }
  out[1].reset();
  const std::string output = drain.finish();

  std::vector<int> answered;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find("\r\n\r\n", at);
    ASSERT_NE(end, std::string::npos) << output;
    const std::size_t length = std::stoul(output.substr(at + 16, end - at - 16));
    const nlohmann::json answer = nlohmann::json::parse(output.substr(end + 4, length));
    EXPECT_EQ(answer["error"]["code"], -32602) << answer.dump();
    answered.push_back(answer["id"].get<int>());
    at = end + 4 + length;
  }
  std::sort(answered.begin(), answered.end());
  EXPECT_EQ(answered, request_ids);
}

} // namespace
} // namespace quillet::server
