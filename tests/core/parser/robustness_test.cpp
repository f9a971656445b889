// Analysis accepts any text: corpus files, binary junk, invalid UTF-8, huge lines and
// statements that swallow the rest of the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/parser/analyse.h"
#include "corpus_files.h"
#include "files.h"
#include "model/status/status.h"

namespace quillet {
namespace {

using testing::analyse;
using testing::read_file;

TEST(Analysis, EveryCorpusFileAnalyses) {
  for (const std::filesystem::path &path : corpus::spec_files()) {
    SCOPED_TRACE(path.string());
    const std::string text = read_file(path);
    const Status status = analyse(text);
    // The analysed text is kept byte for byte.
    EXPECT_EQ(status.dynamic.file.text, text);
    // Every statement is a piece of the text, in order, without gaps before the last one.
    std::string joined;
    for (const Statement &statement : status.dynamic.statements) {
      joined += statement.text(status.dynamic.file.text);
    }
    // The joined statements need only form a prefix of the text, because a trailing statement left
    // open by a bracket or backslash is dropped.
    EXPECT_EQ(text.compare(0, joined.size(), joined), 0);
  }
}

TEST(Analysis, RealSpecFileIsRecognised) {
  const Status status = analyse("Name:           hello\n"
                                "Version:        2.12\n"
                                "Release:        1%{?dist}\n"
                                "Summary:        Greets\n"
                                "License:        GPL-3.0-or-later\n"
                                "Source0:        https://example.org/%{name}-%{version}.tar.gz\n"
                                "\n"
                                "%description\n"
                                "Says hello.\n"
                                "\n"
                                "%prep\n"
                                "%autosetup\n"
                                "\n"
                                "%if 0%{?fedora}\n"
                                "%global extra 1\n"
                                "%endif\n");
  using K = StatementKind;
  std::vector<K> kinds;
  for (const Statement &s : status.dynamic.statements) {
    kinds.push_back(s.kind);
  }
  // "Says hello." and "%autosetup" are Plain, and the %global inside %if is a Directive between
  // two Conditions.
  EXPECT_EQ(kinds, (std::vector<K>{K::Tag, K::Tag, K::Tag, K::Tag, K::Tag, K::Tag, K::Empty,
                                   K::Section, K::Plain, K::Empty, K::Section, K::Plain, K::Empty,
                                   K::Condition, K::Directive, K::Condition}));
  EXPECT_EQ(status.dynamic.spec.name, "hello");
  // The Source0 tag defines SOURCE0, with %{name} and %{version} expanded from the earlier tags.
  ASSERT_NE(status.macros.find("SOURCE0"), nullptr);
  EXPECT_EQ(status.macros.find("SOURCE0")->value, "https://example.org/hello-2.12.tar.gz");
}

TEST(Analysis, OddTextsYieldAResult) {
  std::string binary;
  // 131 is odd, so each 256 consecutive values of i give every byte value once, and the 4096 bytes
  // hold each value 16 times.
  for (int i = 0; i < 4096; ++i) {
    binary.push_back(static_cast<char>((i * 131 + 7) % 256));
  }
  // These texts cover NUL bytes, invalid UTF-8 in names, keys and bodies, directives and
  // conditions without arguments, one %endif too many, lone backslashes and unbalanced brackets.
  const std::vector<std::string> texts = {
      "",
      "\n",
      "\r",
      std::string("\0\0\n\0", 4),
      binary,
      "Name: \xed\xa0\x80 lone surrogate\n%define \xed\xb0\x80 1\n",
      "Summary: caf\xe9\nSource\xff: x\n%if \xc0\xaf\n",
      "%\xff\n%define\n%global \n%bcond_with\n%if\n%else\n%endif\n%endif\n",
      "\\",
      "\\\n",
      "(((((",
      ")))))\n",
  };
  for (const std::string &text : texts) {
    // Only the first 40 bytes go into the trace, since the binary text is 4096 bytes long.
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 40)));
    const Status status = analyse(text);
    EXPECT_EQ(status.dynamic.file.text, text);
  }
}

TEST(Analysis, HugeInputsStayLinear) {
  const std::string long_value(std::size_t{10} * 1024 * 1024, 'v');
  {
    const Status status = analyse("Name: " + long_value + "\n");
    ASSERT_EQ(status.dynamic.spec.tags.size(), 1u);
    // The value is ASCII, one UTF-16 unit per byte, so the tag range ends at 6 plus its length.
    EXPECT_EQ(status.dynamic.spec.tags[0].range.end.character, 6u + long_value.size());
  }
  {
    const Status status = analyse("%define big " + long_value);
    // A directive body without a final line feed still defines the macro.
    ASSERT_NE(status.macros.find("big"), nullptr);
  }
  {
    // An unclosed bracket at the top swallows every later line and is dropped at the end.
    std::string text = "Requires: foo (\n";
    for (int i = 0; i < 100000; ++i) {
      text += "Name: line \\\n";
    }
    EXPECT_TRUE(analyse(text).dynamic.statements.empty());
  }
  {
    // A closed bracket at the end turns the whole document into one statement for the macro check.
    std::string text = "echo (\n";
    for (int i = 0; i < 100000; ++i) {
      text += "%{a} %b \\\n";
    }
    text += ")\n";
    const Status status = analyse(text);
    ASSERT_EQ(status.dynamic.statements.size(), 1u);
    // Every line holds two references, %{a} and %b, and neither is defined, so 100000 lines give
    // 200000 diagnostics, one per reference.
    EXPECT_EQ(testing::parse_diagnostics(status).size(), 200000u);
  }
  {
    std::string text = "%define long \\\n";
    for (int i = 0; i < 100000; ++i) {
      text += "  step %{long} \\\n";
    }
    text += "  end\n";
    const Status status = analyse(text);
    ASSERT_EQ(status.dynamic.statements.size(), 1u);
    // The backslashes join every line to the %define, so the %{long} references stay inside its
    // single Directive statement.
    EXPECT_EQ(status.dynamic.statements[0].kind, StatementKind::Directive);
  }
  {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
      text += "%if 1\n";
    }
    const Status status = analyse(text);
    EXPECT_EQ(status.dynamic.specfile.conditions.size(), 100000u);
    // No %endif closes them, so every condition is recorded and stays open.
    EXPECT_EQ(status.dynamic.open_conditions.size(), 100000u);
  }
}

} // namespace
} // namespace quillet
