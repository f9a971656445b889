// Tests of the indentation check: the normal form, the diagnostic and action it produces, and
// that applying the action leaves nothing to report.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/format/apply_edits.h"
#include "core/format/corpus.h"
#include "corpus_files.h"
#include "model/status/format/heredoc.h"
#include "model/status/format/tabs.h"

namespace quillet {
namespace {

using formatting::in_normal_form;
using formatting::normal_form;
using formatting::tabs;

TEST(NormalForm, RewritesEachLine) {
  struct Case {
    std::string text;
    std::string normal;
  };
  const Case cases[] = {
      {"Name: foo\n", "Name: foo\n"},
      {"Name: foo", "Name: foo\n"},
      {"Name: foo\n\n\n", "Name: foo\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"\tx\n", "    x\n"},
      {"  x\n", "    x\n"},
      {"    x\n", "    x\n"},
      {"     x\n", "        x\n"},
      {"\t x\n", "        x\n"},
      {" \t\tx\n", "            x\n"},
      {"x  \t\n", "x\n"},
      {"a\n   \t \nb\n", "a\n\nb\n"},
      {"\u00a0x\n", "x\n"},       // no-break space stops the walk, then is trimmed
      {"  \u00a0x\n", "    x\n"}, // level from the blanks before it
      {"x\u3000\u2003\n", "x\n"}, // other Unicode white space at the end
      {"\u2028x\n", "x\n"},       // line separator is white space, not a line end
      {"a\rb\n", "a\rb\n"},       // a lone carriage return inside a line stays
      {"a\r\n\r\n", "a\n"},       // blank CRLF lines at the end all go
      {"\n\na\n", "\n\na\n"},     // leading empty lines stay
      {"", "\n"},
      {"\n", "\n"},
      {"   \n\t\n", "\n"},
      {"Имя: значение  \n", "Имя: значение\n"},
      {"\t😀 x \n", "    😀 x\n"},
      {"\xff\xfe  \n", "\xff\xfe\n"},  // undecodable bytes are content
      {"x \u00a0 \t\n", "x\n"},        // ASCII and Unicode blanks mixed at the end
      {"x\xe2\x80 \n", "x\xe2\x80\n"}, // a cut-off sequence at the end is content
      {"\u00a0\n", "\n"},              // a line of one Unicode blank is empty
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normal_form(c.text), c.normal);
  }
}

TEST(Tabs, NormalTextGivesNothing) {
  const testing::FullFindings result = testing::full(tabs("Name: foo\n\n%prep\n    echo\n"));
  EXPECT_TRUE(result.diagnostics.empty());
  EXPECT_TRUE(result.actions.empty());
}

TEST(Tabs, OneDiagnosticAndWholeDocumentAction) {
  const std::string text = "Name: foo\n%build\n\tmake  \n";
  const testing::FullFindings result = testing::full(tabs(text));
  ASSERT_EQ(result.diagnostics.size(), 1U);
  ASSERT_EQ(result.actions.size(), 1U);
  const Diagnostic &diagnostic = result.diagnostics[0];
  EXPECT_EQ(diagnostic.range, Range{});
  EXPECT_EQ(diagnostic.severity, Severity::Information);
  EXPECT_EQ(diagnostic.source, "quillet-server");
  EXPECT_EQ(diagnostic.message, "Файл содержит некорректные отступы. Приведение к стандарту: 4 "
                                "пробела, LF, без хвостов.");
  const testing::FullAction &action = result.actions[0];
  EXPECT_EQ(action.title, "Привести документ к стандарту (4 пробела, LF, без хвостов)");
  EXPECT_EQ(action.kind, "source");
  EXPECT_EQ(action.fix, FixKind::Layout);
  EXPECT_EQ(diagnostic.kind, FindingKind::Layout);
  EXPECT_TRUE(action.is_preferred);
  ASSERT_EQ(action.diagnostics.size(), 1U);
  EXPECT_EQ(action.diagnostics[0], diagnostic);
  ASSERT_EQ(action.edits.size(), 1U);
  const Range expected_range{.start = {0, 0},
                             .end = {std::numeric_limits<std::uint32_t>::max(), 0}};
  EXPECT_EQ(action.edits[0].range, expected_range);
  EXPECT_EQ(action.edits[0].new_text, "Name: foo\n%build\n    make\n");
}

TEST(Tabs, EmptyDocumentIsReported) {
  const testing::FullFindings result = testing::full(tabs(""));
  ASSERT_EQ(result.actions.size(), 1U);
  EXPECT_EQ(result.actions[0].edits.at(0).new_text, "\n");
}

void expect_fix_settles(const std::string &text) {
  const testing::FullFindings result = testing::full(tabs(text));
  if (result.actions.empty()) {
    EXPECT_EQ(normal_form(text), text);
    return;
  }
  const std::string fixed = testing::apply_action(text, result.actions.at(0));
  EXPECT_EQ(fixed, normal_form(text));
  const testing::FullFindings again = testing::full(tabs(fixed));
  EXPECT_TRUE(again.diagnostics.empty());
  EXPECT_TRUE(again.actions.empty());
}

TEST(Tabs, FixLeavesNothingToReport) {
  for (const char *text :
       {"a\r\nb\r\n", "\tx\n  y  \n", "", "x\n\n\n", "  \u00a0x\n", "\t😀 x \n", "a\n\tb\r\n\tc"}) {
    SCOPED_TRACE(text);
    expect_fix_settles(text);
  }
}

TEST(Tabs, FixLeavesNothingToReportOnCorpus) {
  for (const std::string &path : testing::corpus_samples()) {
    SCOPED_TRACE(path);
    const std::string text = testing::read_file(path);
    expect_fix_settles(text);
    // Only layout changes: the non-blank characters stay, in order (the samples hold no other
    // white space at line ends).
    std::string before;
    std::string after;
    for (const char ch : text) {
      if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
        before.push_back(ch);
      }
    }
    for (const char ch : normal_form(text)) {
      if (ch != ' ' && ch != '\t' && ch != '\n') {
        after.push_back(ch);
      }
    }
    EXPECT_EQ(before, after);
  }
}

TEST(Tabs, CorpusFileWithTabsIsReported) {
  // %changelog and scriptlet bodies of real files are often tab-indented; make sure at least
  // one sample exercises the rewrite.
  bool reported = false;
  for (const std::string &path : testing::corpus_samples()) {
    reported = reported || !tabs(testing::read_file(path)).actions.empty();
  }
  EXPECT_TRUE(reported);
}

TEST(NormalForm, HugeIndentationStaysProportional) {
  const std::string text = std::string(1 << 20, '\t') + "x\n";
  const std::string normal = normal_form(text);
  EXPECT_EQ(normal.size(), (std::size_t{1} << 22) + 2);
  EXPECT_EQ(normal.substr(normal.size() - 2), "x\n");
}

void expect_judged_as_normal_form_says(const std::string &text) {
  EXPECT_EQ(in_normal_form(text), normal_form(text) == text);
}

/// The normal form built one line at a time: each line's own normal form, joined.
std::string normal_form_line_by_line(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string line = normal_form(std::string(text.substr(start, end - start)) + "\n");
    line.pop_back();
    if (!first) {
      out += '\n';
    }
    first = false;
    out += line;
    start = end + 1;
  }
  while (!out.empty() && out.back() == '\n') {
    out.pop_back();
  }
  return out + '\n';
}

// Lines that are their own normal form are copied in runs; the result must be what rewriting
// every line on its own gives (also on the generated texts below).
TEST(NormalForm, IsTheNormalFormOfEachLine) {
  for (const std::filesystem::path &path : corpus::spec_files()) {
    const std::string text = testing::read_file(path.string());
    if (formatting::here_documents(text).empty()) {
      EXPECT_EQ(normal_form(text), normal_form_line_by_line(text)) << path.filename();
    }
  }
}

// The quick judgement against building the normal form, on real files, on their normal forms
// (which it must accept) and on those normal forms with one line changed.
TEST(NormalForm, QuickJudgementAgreesOnCorpusFiles) {
  std::mt19937 random(16);
  const std::vector<std::string> changes = {"\t",     " ",    "  ",       "    ", "\r", "\u00a0",
                                            "\u3000", "\\",   "\\ ",      "\\\r", "\n", "<<EOF\n",
                                            "EOF\n",  "\xff", "\xe2\x80", "x"};
  for (const std::filesystem::path &path : corpus::spec_files()) {
    SCOPED_TRACE(path.filename().string());
    const std::string text = testing::read_file(path.string());
    expect_judged_as_normal_form_says(text);
    const std::string normal = normal_form(text);
    EXPECT_TRUE(in_normal_form(normal));
    for (int round = 0; round < 20; ++round) {
      std::string changed = normal;
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, changed.size())(random);
      const std::string &piece =
          changes[std::uniform_int_distribution<std::size_t>(0, changes.size() - 1)(random)];
      changed.insert(at, piece);
      SCOPED_TRACE(::testing::PrintToString(piece) + " at " + std::to_string(at));
      expect_judged_as_normal_form_says(changed);
    }
  }
}

TEST(NormalForm, QuickJudgementAgreesOnGeneratedTexts) {
  const std::vector<std::string> pieces = {
      "x",      "Name: a", "    ", " ",        "\t",    "\n",   "\n",  "\r",  "\r\n", "\\",
      "\u00a0", "\u3000",  "\xff", "\xe2\x80", "<<EOF", "<<-E", "EOF", "\tE", "\\\r", "%x"};
  std::mt19937 random(16);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 30);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      text += pieces[pick(random)];
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    expect_judged_as_normal_form_says(text);
    expect_judged_as_normal_form_says(normal_form(text));
    if (formatting::here_documents(text).empty()) {
      EXPECT_EQ(normal_form(text), normal_form_line_by_line(text));
    }
  }
}

} // namespace
} // namespace quillet
