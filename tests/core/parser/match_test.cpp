// The four line patterns, group lookup, and ranges of groups in UTF-16 code units.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/status/parser/match.h"
#include "model/status/parser/patterns.h"
#include "model/status/status.h"
#include "statement_sources.h"

namespace quillet {
namespace {

using Groups = std::map<std::string, std::string>;

/// The texts of every group that took part, or absent when the pattern does not match.
std::optional<Groups> groups_of(LinePattern pattern, std::string_view text) {
  const std::optional<LineMatch> match = match_line(pattern, text);
  if (!match) {
    return std::nullopt;
  }
  Groups groups;
  // Tries every group name. cap_to_str gives nothing for a group that took no part, so only groups
  // that took part land in the map. A group that matched empty text, such as the language in
  // "Summary():x", stays with "".
  for (const char *name : {"name", "index", "language", "bkts", "tkey", "body"}) {
    if (const auto value = cap_to_str(*match, name)) {
      groups[name] = std::string(*value);
    }
  }
  return groups;
}

// For Tag the name is letters only, and a trailing digit run becomes index even when it is a
// non-ASCII digit. The body skips the blanks after the colon, line feeds included ("Epoch:\nnext"
// gives "next"), but keeps a carriage return before the final line feed. A leading blank, a
// missing colon or a leading "%" gives no match.
TEST(LinePatterns, CaptureTheNamedGroups) {
  using P = LinePattern;
  struct Case {
    P pattern;
    std::string text;
    std::optional<Groups> expected;
  };
  // Section and Condition take "%" plus a word and drop the final line feed from the body; a blank
  // right after "%" fails. Directive needs a key after the word, so in "%else" the last letter is
  // taken as tkey and the name becomes "%els", while "%x" does not match. A no-break space counts
  // as a blank before a Condition body.
  const std::vector<Case> cases = {
      {P::Tag, "Name: foo\n", Groups{{"name", "Name"}, {"body", "foo"}}},
      {P::Tag, "Source12: a.tar.gz",
       Groups{{"name", "Source"}, {"index", "12"}, {"body", "a.tar.gz"}}},
      {P::Tag, "Summary(ru):  текст\r\n",
       Groups{{"name", "Summary"}, {"language", "ru"}, {"body", "текст\r"}}},
      {P::Tag, "Summary():x", Groups{{"name", "Summary"}, {"language", ""}, {"body", "x"}}},
      {P::Tag, "Epoch:\nnext", Groups{{"name", "Epoch"}, {"body", "next"}}},
      {P::Tag, "Source\u0663: x", Groups{{"name", "Source"}, {"index", "\u0663"}, {"body", "x"}}},
      {P::Tag, " Name: foo", std::nullopt},
      {P::Tag, "Name foo", std::nullopt},
      {P::Tag, "%define x 1", std::nullopt},
      {P::Section, "%description -n foo\n", Groups{{"name", "%description"}, {"body", "-n foo"}}},
      {P::Section, "%files(x) y", Groups{{"name", "%files"}, {"bkts", "x"}, {"body", "y"}}},
      {P::Section, "%пакет a", Groups{{"name", "%пакет"}, {"body", "a"}}},
      {P::Section, "% x", std::nullopt},
      {P::Section, "Name: x", std::nullopt},
      {P::Directive, "%define foo 1\n",
       Groups{{"name", "%define"}, {"tkey", "foo"}, {"body", "1\n"}}},
      {P::Directive, "%define foo(x) body\n",
       Groups{{"name", "%define"}, {"tkey", "foo"}, {"body", "(x) body\n"}}},
      {P::Directive, "%global a \\\n  b\n",
       Groups{{"name", "%global"}, {"tkey", "a"}, {"body", "\\\n  b\n"}}},
      {P::Directive, "%global\nfoo 1", Groups{{"name", "%global"}, {"tkey", "foo"}, {"body", "1"}}},
      {P::Directive, "%else\n", Groups{{"name", "%els"}, {"tkey", "e"}, {"body", ""}}},
      {P::Directive, "%x", std::nullopt},
      {P::Condition, "%if 0%{?with_docs}\n", Groups{{"name", "%if"}, {"body", "0%{?with_docs}"}}},
      {P::Condition, "%endif", Groups{{"name", "%endif"}, {"body", ""}}},
      {P::Condition, "%if\u00a0\u00a0x", Groups{{"name", "%if"}, {"body", "x"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(groups_of(c.pattern, c.text), c.expected);
  }
}

// Offsets stay byte offsets whatever the encoding, so the body comes back byte for byte with its
// invalid sequences.
TEST(LinePatterns, InvalidUtf8NeverCrashesAndKeepsByteOffsets) {
  const std::string text = "Summary: caf\xe9 \xed\xa0\x80 ok\n";
  const std::optional<LineMatch> match = match_line(LinePattern::Tag, text);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(cap_to_str(*match, "body"), "caf\xe9 \xed\xa0\x80 ok");
  // A byte that is not valid UTF-8 inside the tag name, or right after "%", leaves no match.
  EXPECT_FALSE(match_line(LinePattern::Tag, "Na\xffme: x").has_value());
  EXPECT_FALSE(match_line(LinePattern::Section, "%\xff").has_value());
}

TEST(LinePatterns, HugeLinesMatch) {
  // Ten mebibytes of body: the body group starts at byte 6, right after "Name: ", and runs to the
  // end of the subject.
  const std::string body(std::size_t{10} * 1024 * 1024, 'a');
  const std::optional<LineMatch> tag = match_line(LinePattern::Tag, "Name: " + body);
  ASSERT_TRUE(tag.has_value());
  EXPECT_EQ(tag->body, (Group{6, 6 + body.size()}));
  const std::string letters(std::size_t{1024} * 1024, 'x');
  // A mebibyte of letters with no colon, and the same after an unclosed "Summary(", must give no
  // match.
  EXPECT_FALSE(match_line(LinePattern::Tag, letters).has_value());
  EXPECT_FALSE(match_line(LinePattern::Tag, "Summary(" + letters).has_value());
  // The word runs up to the "!", and its last letter becomes tkey: with n letters after the "%",
  // that letter sits at byte n, so tkey is {n, n + 1}.
  const std::optional<LineMatch> directive =
      match_line(LinePattern::Directive, "%" + letters + "!");
  ASSERT_TRUE(directive.has_value());
  EXPECT_EQ(directive->tkey, (Group{letters.size(), letters.size() + 1}));
}

// match_to_range turns a byte group into a range. The line is the given one plus the line feeds
// before the group start, and characters count UTF-16 units from the start of that line.
TEST(MatchToRange, CountsUtf16UnitsFromTheGroupsLine) {
  struct Case {
    const char *what;
    std::uint32_t line;
    std::string text;
    Group group;
    Range expected;
  };
  const std::vector<Case> cases = {
      {"ascii", 3, "Name: foo\n", {6, 9}, {{3, 6}, {3, 9}}},
      {"two-byte characters count one", 0, "Summary: \u00e9\u00e9 x", {14, 15}, {{0, 12}, {0, 13}}},
      {"astral character counts two", 0, "Name: \U0001F600 x", {11, 12}, {{0, 9}, {0, 10}}},
      {"astral inside the group", 0, "Name: \U0001F600", {6, 10}, {{0, 6}, {0, 8}}},
      {"group after a line feed", 5, "Epoch:\n", {7, 7}, {{6, 0}, {6, 0}}},
      {"group spanning lines stays on its first line",
       1,
       "%define a 1\\\nb\n",
       {10, 15},
       {{1, 10}, {1, 15}}},
      {"group on a later line", 0, "(a\n\U0001F600 b)\n", {8, 9}, {{1, 3}, {1, 4}}},
      {"invalid byte counts one", 0, "\xff\xfe x", {3, 4}, {{0, 3}, {0, 4}}},
      {"offsets past the end are clamped", 0, "ab", {1, 99}, {{0, 1}, {0, 2}}},
      {"line number saturates", UINT32_MAX, "a\nb", {2, 3}, {{UINT32_MAX, 0}, {UINT32_MAX, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(match_to_range(c.line, c.text, c.group), c.expected);
  }
  // Without a group there is no range.
  EXPECT_EQ(match_to_range(0, "x", std::nullopt), std::nullopt);
}

// On "Name: x" the Tag pattern leaves index and language unused and has no tkey at all. These,
// like a name no pattern knows, all come back empty.
TEST(CapToStr, AbsentGroupsAndUnknownNames) {
  const std::optional<LineMatch> match = match_line(LinePattern::Tag, "Name: x");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(cap_to_str(*match, "name"), "Name");
  EXPECT_EQ(cap_to_str(*match, "index"), std::nullopt);
  EXPECT_EQ(cap_to_str(*match, "language"), std::nullopt);
  EXPECT_EQ(cap_to_str(*match, "tkey"), std::nullopt);
  EXPECT_EQ(cap_to_str(*match, "nonsense"), std::nullopt);
}

// line_head looks at the first bytes only. Tag gives the tag name, Word gives a "%" word, and None
// means no pattern can match. Unsure, for non-ASCII letters, digits or blanks and invalid bytes,
// leaves the decision to the patterns.
TEST(LineHead, SettlesCommonStatementsFromTheirFirstBytes) {
  using S = LineHead::Shape;
  struct Case {
    std::string text;
    S shape;
    std::string name;
  };
  // A space before the colon, an unclosed language, a missing colon, "%{", "%%" or a lone "%" all
  // settle on None, while a line feed inside the parentheses still gives Tag.
  const std::vector<Case> cases = {
      {"", S::None, ""},
      {"Name: foo\n", S::Tag, "Name"},
      {"Source12: a.tar.gz", S::Tag, "Source"},
      {"Summary(ru):  x", S::Tag, "Summary"},
      {"Summary(a\nb):x", S::Tag, "Summary"},
      {"Requires(post):x", S::Tag, "Requires"},
      {"Name:", S::Tag, "Name"},
      {"Summary(ru) : x", S::None, ""},
      {"Summary(ru", S::None, ""},
      {"make install\n", S::None, ""},
      {"Name", S::None, ""},
      {"Source12", S::None, ""},
      {"Source\u0663: x", S::Unsure, ""},
      {"Name\u00e9: x", S::Unsure, ""},
      {"- rebuilt\n", S::None, ""},
      {" Name: foo", S::None, ""},
      {"%description -n foo\n", S::Word, "%description"},
      {"%files(x) y", S::Word, "%files"},
      {"%if 0%{?fedora}\n", S::Word, "%if"},
      {"%else", S::Word, "%else"},
      {"%_foo_1 x", S::Word, "%_foo_1"},
      {"%{name}\n", S::None, ""},
      {"%%x", S::None, ""},
      {"% x", S::None, ""},
      {"%", S::None, ""},
      {"%\u043f\u0430\u043a\u0435\u0442 a", S::Unsure, ""},
      {"%if\u00a0x", S::Unsure, ""},
      {"%if\xff", S::Unsure, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const LineHead head = line_head(c.text);
    EXPECT_EQ(head.shape, c.shape);
    EXPECT_EQ(head.name, c.name);
  }
}

/// Checks a settled head against what the four patterns do on `text`.
void expect_head_agrees_with_patterns(std::string_view text) {
  using S = LineHead::Shape;
  const LineHead head = line_head(text);
  // Runs PCRE2 directly. A match lacking a name group becomes "(no name)", so it differs both from
  // no match and from any real name.
  const auto name_of = [&](LinePattern pattern) -> std::optional<std::string> {
    const std::optional<LineMatch> match = match_with_pcre2(pattern, LineSubject(text));
    if (!match) {
      return std::nullopt;
    }
    return std::string(cap_to_str(*match, "name").value_or("(no name)"));
  };
  const std::optional<std::string> tag = name_of(LinePattern::Tag);
  const std::optional<std::string> section = name_of(LinePattern::Section);
  const std::optional<std::string> directive = name_of(LinePattern::Directive);
  const std::optional<std::string> condition = name_of(LinePattern::Condition);
  const std::string name(head.name);
  // None claims that no pattern matches, and Tag that only Tag does, with the same name. Word
  // claims that Section and Condition take the whole word, while Directive, if it matches, takes
  // the word or the word minus its last letter, which then serves as tkey. Unsure claims nothing.
  switch (head.shape) {
  case S::None:
    EXPECT_EQ(tag, std::nullopt);
    EXPECT_EQ(section, std::nullopt);
    EXPECT_EQ(directive, std::nullopt);
    EXPECT_EQ(condition, std::nullopt);
    break;
  case S::Tag:
    EXPECT_EQ(tag, name);
    EXPECT_EQ(section, std::nullopt);
    EXPECT_EQ(directive, std::nullopt);
    EXPECT_EQ(condition, std::nullopt);
    break;
  case S::Word:
    EXPECT_EQ(tag, std::nullopt);
    EXPECT_EQ(section, name);
    EXPECT_EQ(condition, name);
    if (directive) {
      EXPECT_TRUE(*directive == name || *directive == name.substr(0, name.size() - 1))
          << *directive;
    }
    break;
  case S::Unsure:
    break;
  }
}

/// `match_line` (by hand for ASCII statements) against PCRE2, group by group, on every pattern.
void expect_same_as_pcre2(std::string_view text) {
  // Both matchers get one subject, so the text views compared below must point at the same bytes.
  const LineSubject subject(text);
  for (const LinePattern pattern :
       {LinePattern::Tag, LinePattern::Section, LinePattern::Directive, LinePattern::Condition}) {
    SCOPED_TRACE(static_cast<int>(pattern));
    const std::optional<LineMatch> fast = match_line(pattern, subject);
    const std::optional<LineMatch> pcre2 = match_with_pcre2(pattern, subject);
    // A mismatch here ends only this call, since ASSERT returns from the enclosing function; the
    // remaining patterns for this text are then skipped.
    ASSERT_EQ(fast.has_value(), pcre2.has_value());
    if (!pcre2) {
      continue;
    }
    EXPECT_EQ(fast->text.data(), pcre2->text.data());
    EXPECT_EQ(fast->name, pcre2->name);
    EXPECT_EQ(fast->index, pcre2->index);
    EXPECT_EQ(fast->language, pcre2->language);
    EXPECT_EQ(fast->bkts, pcre2->bkts);
    EXPECT_EQ(fast->tkey, pcre2->tkey);
    EXPECT_EQ(fast->body, pcre2->body);
  }
}

TEST(LinePatterns, AsciiStatementsMatchAsWithPcre2OnEveryCorpusStatement) {
  testing::for_each_corpus_statement([](std::string_view text) { expect_same_as_pcre2(text); });
}

TEST(LinePatterns, AsciiStatementsMatchAsWithPcre2OnGeneratedStatements) {
  // Every ASCII character class the patterns tell apart, and line ends inside statements.
  const testing::StatementShapes shapes{{"Name", "Source12", "Summary(", "%", "%if", "%define",
                                         "%d", "%de", "%package", "a", "%_", "Patch0("},
                                        {"a",  "Z",  "_",  "7",    ":",    "(",   ")", " ",
                                         "\t", "\n", "\v", "\f",   "\r",   "%",   "{", "!",
                                         "\\", "-",  ".",  "\x01", "\x1a", "\x7f"},
                                        12};
  testing::for_each_generated_statement(shapes, 42, 30000,
                                        [](std::string_view text) { expect_same_as_pcre2(text); });
}

TEST(LineHead, AgreesWithThePatternsOnEveryCorpusStatement) {
  testing::for_each_corpus_statement(
      [](std::string_view text) { expect_head_agrees_with_patterns(text); });
}

TEST(LineHead, AgreesWithThePatternsOnGeneratedStatements) {
  // The heads include ones no pattern takes ("-", " ", "#"), and the tails mix non-ASCII digits,
  // letters and blanks with an invalid byte. This gives the Unsure case inputs as well as the
  // settled shapes.
  const testing::StatementShapes shapes{{"Name", "Source1", "Summary(", "%", "%if", "%define",
                                         "%global", "%else", "%x", "a", "-", " ", "#"},
                                        {"a",      "Z",      "_",    "7",  ":", "(",      ")",
                                         " ",      "\t",     "\n",   "%",  "{", "\u0663", "\u0436",
                                         "\u00a0", "\u3000", "\xff", "\\", "!", "\u00e9"},
                                        12};
  testing::for_each_generated_statement(
      shapes, 16, 20000, [](std::string_view text) { expect_head_agrees_with_patterns(text); });
}

} // namespace
} // namespace quillet
