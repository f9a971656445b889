// Bad input through the real binary: every case gets its defined answer (or none), nothing
// changes a stored document, nothing but protocol messages reaches the output, and the server
// goes on answering afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_client.h"

namespace quillet::test {
namespace {

// Builds the header from the body's byte count, so a body of "{}" gives "Content-Length:
// 2\r\n\r\n{}"; a multi-byte UTF-8 body is counted in bytes, not characters.
std::string frame(const std::string &body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One bad input: `name` labels failures through SCOPED_TRACE, and `bytes` is written to the
// server's input exactly as given, framed or not.
struct Case {
  const char *name;
  std::string bytes;
  /// The error expected in answer ({"code", id}); null when nothing may be answered.
  Json expected;
};

// Builds the {"code", "id"} pair that the scan compares errors against. The id is null in the
// cases where the input yields no usable request id: unparsable bytes, a batch, a scalar, or an
// object id.
Json answer(int code, Json id) { return Json{{"code", code}, {"id", std::move(id)}}; }

// The document is opened and published before any case, so that afterwards the absence of any
// further publication shows no case touched it.
TEST(Malformed, EveryCaseHasItsOutcomeAndServingGoesOn) {
  LspClient client;
  client.initialize();
  const std::string uri = doc_uri("kept.spec");
  client.open(uri, "%{undefined_1}\n");
  auto opened = client.wait_diagnostics(uri);
  ASSERT_TRUE(opened);

  // The members of a hover request that follow "id", spliced into every probe so that each case is
  // followed by a request that has a defined answer.
  const std::string hover = R"("method":"textDocument/hover","params":{"textDocument":{"uri":")" +
                            uri + R"("},"position":{"line":0,"character":0}})";
  // A case with a null expectation is a notification or a response to no request; no error at all
  // may follow it.
  const std::vector<Case> cases{
      {"not JSON", frame("{not json"), answer(-32700, nullptr)},
      {"empty body", frame(""), answer(-32700, nullptr)},
      {"invalid UTF-8 in a string",
       frame("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"x\",\"params\":\"\xff\xfe\"}"),
       answer(-32700, nullptr)},
      {"lone surrogate escape", frame(R"({"jsonrpc":"2.0","id":6,"method":"x","params":"\ud800"})"),
       answer(-32700, nullptr)},
      {"nesting too deep", frame(std::string(5000, '[') + std::string(5000, ']')),
       answer(-32700, nullptr)},
      {"no Content-Length", "Content-Type: x\r\n\r\n{}", answer(-32700, nullptr)},
      {"non-numeric length", "Content-Length: ten\r\n\r\n{}", answer(-32700, nullptr)},
      {"negative length", "Content-Length: -2\r\n\r\n{}", answer(-32700, nullptr)},
      {"huge length", "Content-Length: 999999999999\r\n\r\n{}", answer(-32700, nullptr)},
      {"bare LF header", "Content-Length: 2\n\n{}", answer(-32700, nullptr)},
      {"batch array", frame(R"([{"jsonrpc":"2.0","id":7,"method":"shutdown"}])"),
       answer(-32600, nullptr)},
      {"scalar message", frame("42"), answer(-32600, nullptr)},
      {"object id", frame(R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})"),
       answer(-32600, nullptr)},
      {"method not a string", frame(R"({"jsonrpc":"2.0","id":8,"method":3})"), answer(-32600, 8)},
      {"negative position",
       frame(
           R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":{"textDocument":{"uri":")" +
           uri + R"("},"position":{"line":-1,"character":0}}})"),
       answer(-32602, 9)},
      {"position beyond 32 bits",
       frame(
           R"({"jsonrpc":"2.0","id":"s10","method":"textDocument/hover","params":{"textDocument":{"uri":")" +
           uri + R"("},"position":{"line":4294967296,"character":0}}})"),
       answer(-32602, "s10")},
      {"relative URI",
       frame(
           R"({"jsonrpc":"2.0","id":11,"method":"textDocument/hover","params":{"textDocument":{"uri":"kept.spec"},"position":{"line":0,"character":0}}})"),
       answer(-32602, 11)},
      {"params missing", frame(R"({"jsonrpc":"2.0","id":12,"method":"textDocument/definition"})"),
       answer(-32602, 12)},
      {"change list not an array",
       frame(
           R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
           uri + R"("},"contentChanges":{"text":"%{undefined_2}"}}})"),
       nullptr},
      {"change text not a string",
       frame(
           R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
           uri + R"("},"contentChanges":[{"text":3}]}})"),
       nullptr},
      {"close with a relative URI",
       frame(
           R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"kept.spec"}}})"),
       nullptr},
      {"open without text",
       frame(
           R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
           uri + R"("}}})"),
       nullptr},
      {"answer to an unknown request", frame(R"({"jsonrpc":"2.0","id":424242,"result":null})"),
       nullptr},
  };
  // Counts probes so that each one gets its own string id ("probe-1", "probe-2", …). An answer to
  // an earlier case's probe can then never be taken for this one.
  int probe = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Index where this case's output begins; the probe wait and the error scan both start here, so
    // earlier cases never leak in.
    const std::size_t from = client.message_count();
    client.send_raw(c.bytes);
    // A valid request after the case: its answer shows that reading went on.
    const std::string id = "probe-" + std::to_string(++probe);
    std::string request = R"({"jsonrpc":"2.0","id":")";
    request.append(id).append("\",").append(hover).append("}");
    client.send_body(request);
    // Only a response (no "method") whose id equals this probe's string id; a server request that
    // happens to reuse the id is not matched.
    auto probe_answer = client.wait_for(
        [&](const Json &m) { return !m.contains("method") && m.value("id", Json()) == id; }, from);
    ASSERT_TRUE(probe_answer);
    EXPECT_TRUE(probe_answer->second.contains("result"));
    // Errors written between the case and the probe's answer, reduced to code and id. The probe's
    // own answer lies at `probe_answer->first` and is excluded by the bound.
    std::vector<Json> errors;
    const auto all = client.messages();
    for (std::size_t i = from; i < probe_answer->first; ++i)
      if (all[i].contains("error"))
        errors.push_back(Json{{"code", all[i]["error"]["code"]}, {"id", all[i]["id"]}});
    // With an expectation, exactly one error must appear, carrying that code and id; a second or
    // differing error fails the case.
    if (c.expected.is_null())
      EXPECT_TRUE(errors.empty()) << Json(errors);
    else
      EXPECT_EQ(errors, std::vector<Json>{c.expected});
  }

  // The stored document was never touched: no publication since the open, and a valid change
  // is still applied.
  for (std::size_t i = opened->first + 1; i < client.message_count(); ++i)
    EXPECT_NE(client.messages()[i].value("method", ""), "textDocument/publishDiagnostics");
  // The scan above found no publication since the open, so the first publication after the open is
  // this change's. Its "undefined_3" shows the change was applied to the kept document.
  client.change(uri, "%{undefined_3}\n");
  auto changed = client.wait_diagnostics(uri, opened->first + 1);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->second.dump().find("undefined_3"), std::string::npos);
  for (const Json &m : client.messages())
    EXPECT_FALSE(m.contains("unparsable")) << m;
}

// Each tail ends input in the middle of a message: one inside a body shorter than its declared 100
// bytes, one inside a header name. `tail` is built by value from each literal.
TEST(Malformed, EndOfInputInsideAMessageEndsServingWithZero) {
  for (const std::string tail : {"Content-Length: 100\r\n\r\n{\"jsonrpc\":", "Content-Len"}) {
    SCOPED_TRACE(tail);
    LspClient client;
    client.initialize();
    client.send_raw(tail);
    // wait_exit yields nothing if the server still runs at the deadline, and nothing never equals
    // 0, so a server that hangs fails the check rather than blocking.
    client.close_input();
    EXPECT_EQ(client.wait_exit(), 0);
  }
}

} // namespace
} // namespace quillet::test
