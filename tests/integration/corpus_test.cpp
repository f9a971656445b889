// Every real spec file of the corpus through the binary: open, change, hover at a few places,
// completion, definition, code actions and close, each answered without an error and every
// open and change published, by one server that ends cleanly afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "files.h"
#include "lsp_client.h"
#include "reliability.h"

namespace quillet::test {
namespace {

namespace fs = std::filesystem;

Json at(const std::string &uri, std::uint32_t line, std::uint32_t character) {
  return {{"textDocument", {{"uri", uri}}},
          {"position", {{"line", line}, {"character", character}}}};
}

/// A few positions worth asking about: the start, the first macro use, the middle, the last
/// line and a place past the end of the document.
std::vector<std::pair<std::uint32_t, std::uint32_t>> places(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out{{0, 0}};
  for (std::uint32_t i = 0; i < lines.size(); ++i)
    if (const auto use = lines[i].find("%{"); use != std::string::npos) {
      out.emplace_back(i, static_cast<std::uint32_t>(use + 3));
      break;
    }
  const auto count = static_cast<std::uint32_t>(lines.size());
  out.emplace_back(count / 2, 1);
  out.emplace_back(count > 0 ? count - 1 : 0, 2);
  out.emplace_back(count + 5, 400);
  return out;
}

TEST(Corpus, EveryRealSpecFileGoesThroughTheServer) {
  const std::vector<fs::path> files = corpus::spec_files();

  LspClient client;
  client.initialize();
  for (const fs::path &file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string text = testing::read_file(file);
    const std::string uri = doc_uri("corpus/" + file.filename().string());

    std::size_t from = client.message_count();
    client.open(uri, text);
    auto opened = client.wait_diagnostics(uri, from);
    ASSERT_TRUE(opened);
    client.change(uri, "%{corpus_change_marker}\n" + text);
    auto changed = client.wait_diagnostics(uri, opened->first + 1);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(undefined_names(changed->second).contains("corpus_change_marker"));

    std::vector<Json> answers;
    for (const auto &[line, character] : places(text)) {
      answers.push_back(client.call("textDocument/hover", at(uri, line, character)));
      answers.push_back(client.call("textDocument/definition", at(uri, line, character)));
    }
    const Json completion = client.call("textDocument/completion", at(uri, 0, 0));
    EXPECT_TRUE(completion["result"].is_array());
    answers.push_back(completion);
    answers.push_back(client.call(
        "textDocument/codeAction",
        {{"textDocument", {{"uri", uri}}},
         {"range",
          {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
         {"context", {{"diagnostics", Json::array()}}}}));
    for (const Json &answer : answers) {
      ASSERT_TRUE(answer.is_object()) << "no answer";
      EXPECT_TRUE(answer.contains("result")) << answer.dump().substr(0, 300);
      EXPECT_FALSE(answer.contains("error")) << answer.dump().substr(0, 300);
    }
    client.close(uri);
  }
  client.call("shutdown", nullptr);
  client.notify("exit", nullptr);
  EXPECT_EQ(client.wait_exit(), 0);
  EXPECT_EQ(client.stderr_text(), "");
}

} // namespace
} // namespace quillet::test
