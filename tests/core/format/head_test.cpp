// Tests of the license header check: the expected header, the similarity threshold, the ranges
// and fixes, fixes applied to fixtures and real spec files, and bounded work on huge input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/format/apply_edits.h"
#include "core/format/corpus.h"
#include "model/status/format/head.h"
#include "util/utf8.h"

namespace quillet {
namespace {

using formatting::expected_header;
using formatting::head;
using testing::apply_action;

// The two header messages: one for a header close to the expected one, one for a header that is
// too far off or absent.
constexpr std::string_view kOutdated = "Лицензионный заголовок похож, но требует обновления.";
constexpr std::string_view kMissing = "Отсутствует или некорректный лицензионный заголовок.";

// Splits at '\n' only and keeps any '\r'. A final feed adds no empty entry, so the 14-line header
// gives 14 entries.
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Inverse of split for a text ending in a feed: every line, the last included, gets "\n".
std::string join(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    text += line + "\n";
  }
  return text;
}

// The search resumes after the inserted text, so a replacement containing from is not matched
// again: "\n" to "\r\n" on "a\nb" gives "a\r\nb" and stops.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Hand-written UTF-8 encoder used to build text with characters absent from the header. U+2603 is
// below 0x10000 and takes three bytes: 0xE2, then 0x80|0x18 = 0x98, then 0x83.
std::string encode(std::u32string_view points) {
  std::string out;
  for (const char32_t cp : points) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Fourteen lines, each ending in "\n". An empty name leaves a trailing space after "package".
TEST(Header, ExpectedHeaderLines) {
  const std::vector<std::string> lines = split(expected_header("foo"));
  ASSERT_EQ(lines.size(), 14U);
  EXPECT_EQ(lines[0], "# spec file for package foo");
  EXPECT_EQ(lines[1], "# rules v.1.0");
  EXPECT_EQ(lines[2], "#");
  EXPECT_EQ(lines[3], "# Copyright (c) 2026 VELMORA");
  EXPECT_EQ(lines[4], "# The license for this file, and modifications and additions to the");
  EXPECT_EQ(lines[5], "# file, is the same license as for the pristine package");
  EXPECT_EQ(lines[6], "# itself (unless the license for the pristine package is not an");
  EXPECT_EQ(lines[7], "# Open Source License, in which case the license is the MIT License).");
  EXPECT_EQ(lines[8], "#");
  EXPECT_EQ(lines[9], "# Copyright (c) 2026 ВЕЛМОРА");
  EXPECT_EQ(lines[10], "# Лицензия на этот файл, а также на изменения и дополнения к файлу,");
  EXPECT_EQ(lines[11], "# является той же, что и для самого пакета (за исключением случаев,");
  EXPECT_EQ(lines[12], "# когда лицензия на пакет не является лицензией с открытым исходным");
  EXPECT_EQ(lines[13], "# кодом, в этом случае лицензией является лицензия MIT).");
  EXPECT_EQ(expected_header("foo").back(), '\n');
  EXPECT_EQ(split(expected_header(""))[0], "# spec file for package ");
}

TEST(Header, MatchingHeaderGivesNothing) {
  const std::string header = expected_header("foo");
  // Gives the empty comment lines trailing spaces and a tab, and the rules line trailing spaces.
  std::string trailing_blanks = replace_all(header, "\n#\n", "\n#  \t\n");
  trailing_blanks = replace_all(trailing_blanks, "1.0\n", "1.0   \n");
  struct Case {
    std::string name;
    std::string text;
  };
  // Variants that still match: CRLF, trailing blanks, a body below, no final feed, and, with an
  // empty name, a first line without its trailing space.
  const Case cases[] = {
      {"foo", header},
      {"foo", replace_all(header, "\n", "\r\n")},
      {"foo", trailing_blanks},
      {"foo", header + "Name: foo\nVersion: 1\n"},
      {"foo", header.substr(0, header.size() - 1)},
      {"", "# spec file for package\n" + header.substr(header.find('\n') + 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const testing::FullFindings result = testing::full(head(c.name, c.text));
    EXPECT_TRUE(result.diagnostics.empty());
    EXPECT_TRUE(result.actions.empty());
  }
}

TEST(Header, MissingHeaderIsInsertedAtTop) {
  // Three texts without a header: a body only, an empty document, and a comment line unlike the
  // header. Each gets one informational finding at the top and one preferred action whose only
  // edit inserts the header at {0,0}.
  for (const std::string text : {"Name: foo\nVersion: 1\n", "", "# a comment\nName: foo\n"}) {
    SCOPED_TRACE(text);
    const testing::FullFindings result = testing::full(head("foo", text));
    ASSERT_EQ(result.diagnostics.size(), 1U);
    const Diagnostic &diagnostic = result.diagnostics[0];
    EXPECT_EQ(diagnostic.message, kMissing);
    EXPECT_EQ(diagnostic.range, Range{});
    EXPECT_EQ(diagnostic.severity, Severity::Information);
    EXPECT_EQ(diagnostic.source, "quillet-server");
    EXPECT_EQ(diagnostic.kind, FindingKind::LicenseHeader);
    ASSERT_EQ(result.actions.size(), 1U);
    const testing::FullAction &action = result.actions[0];
    EXPECT_EQ(action.title, "Обновить лицензионный заголовок");
    EXPECT_EQ(action.kind, "refactor");
    EXPECT_EQ(action.fix, FixKind::LicenseHeader);
    EXPECT_TRUE(action.is_preferred);
    EXPECT_EQ(action.diagnostics, std::vector<Diagnostic>{diagnostic});
    ASSERT_EQ(action.edits.size(), 1U);
    EXPECT_EQ(action.edits[0].range, Range{});
    EXPECT_EQ(action.edits[0].new_text, expected_header("foo"));
    EXPECT_EQ(apply_action(text, action), expected_header("foo") + text);
  }
}

TEST(Header, OutdatedHeaderIsReplaced) {
  const std::string header = expected_header("foo");
  const std::string body = "Name: foo\nVersion: 1\n";
  struct Case {
    std::string label;
    std::string text;
    Range range;      // of the diagnostic
    Range edit_range; // of the fix
  };
  const Range fourteen{{0, 0}, {14, 0}};
  std::vector<std::string> thirteen = split(header);
  thirteen.pop_back();
  const Case cases[] = {
      {"year", replace_all(header, "2026 VELMORA", "2025 VELMORA") + body, fourteen, fourteen},
      {"renamed", expected_header("bar") + body, fourteen, fourteen},
      {"crlf and year", replace_all(replace_all(header, "2026", "2024"), "\n", "\r\n") + body,
       fourteen, fourteen},
      // The 14th compared line is empty: the diagnostic stops before it; the fix replaces the
      // 13 comment lines only.
      {"thirteen lines", join(thirteen) + "\n" + body, {{0, 0}, {13, 0}}, {{0, 0}, {13, 0}}},
      // The whole document is an old header without a final line feed.
      {"no final line feed",
       expected_header("bar").substr(0, header.size() - 1),
       {{0, 0}, {14, 0}},
       {{0, 0}, {13, 56}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const testing::FullFindings result = testing::full(head("foo", c.text));
    ASSERT_EQ(result.diagnostics.size(), 1U);
    EXPECT_EQ(result.diagnostics[0].message, kOutdated);
    EXPECT_EQ(result.diagnostics[0].range, c.range);
    ASSERT_EQ(result.actions.size(), 1U);
    ASSERT_EQ(result.actions[0].edits.size(), 1U);
    EXPECT_EQ(result.actions[0].edits[0].range, c.edit_range);
    EXPECT_EQ(result.actions[0].edits[0].new_text, header);
    const std::string fixed = apply_action(c.text, result.actions[0]);
    EXPECT_TRUE(head("foo", fixed).diagnostics.empty());
    // Only the cases that end with the body are checked for it; the last case has none.
    if (c.text.ends_with(body)) {
      EXPECT_TRUE(fixed.ends_with(body));
    }
  }
}

// The diagnostic covers all 14 compared lines, but the fix replaces only the five real comment
// lines, so "Name: foo" and the lines below survive.
TEST(Header, ShortOldHeaderKeepsTheBodyBelowIt) {
  // Five comment lines of an old header, then body lines that resemble the rest of the header
  // closely enough to make the compared lines count as an outdated header.
  const std::vector<std::string> lines = split(expected_header("foo"));
  std::string text;
  for (std::size_t i = 0; i < 5; ++i) {
    text += replace_all(lines[i], "2026", "2019") + "\n";
  }
  std::vector<std::string> body = {"Name: foo"};
  for (std::size_t i = 5; i < lines.size(); ++i) {
    // substr(2) drops "# "; a lone "#" becomes an empty line.
    body.push_back(lines[i].size() > 2 ? lines[i].substr(2) : "");
  }
  body.emplace_back("%description");
  text += join(body);
  const testing::FullFindings result = testing::full(head("foo", text));
  ASSERT_EQ(result.diagnostics.size(), 1U);
  ASSERT_EQ(result.diagnostics[0].message, kOutdated);
  EXPECT_EQ(result.diagnostics[0].range, (Range{{0, 0}, {14, 0}}));
  ASSERT_EQ(result.actions.size(), 1U);
  EXPECT_EQ(result.actions[0].edits.at(0).range, (Range{{0, 0}, {5, 0}}));
  const std::string fixed = apply_action(text, result.actions[0]);
  EXPECT_EQ(fixed, expected_header("foo") + join(body));
  EXPECT_TRUE(head("foo", fixed).diagnostics.empty());
}

// The diagnostic always spans 14 lines. The edit covers the leading lines that line up with header
// lines and stops at the first line that lines up with none.
TEST(Header, OutdatedHeaderIsDelimitedByTheLinesThatLineUp) {
  const std::vector<std::string> lines = split(expected_header("foo"));
  const std::string body = "Name: foo\nVersion: 1\n";
  // An older twelve-line header: no rules line and no empty comment line below it.
  std::string twelve;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Drops the rules line and the empty comment line below it.
    if (i != 1 && i != 2) {
      twelve += replace_all(lines[i], "2026", "2024") + "\n";
    }
  }
  const std::string maintainer = "# NOTE: keep the build flags in sync with upstream\n"
                                 "#!BuildIgnore: foo\n";
  std::vector<std::string> extra_line = lines;
  // The inserted line sits at index 4. pop_back brings the total back to fourteen, so the extra
  // line falls inside the compared lines.
  extra_line.insert(extra_line.begin() + 4, "# All rights reserved.");
  extra_line.pop_back();
  struct Case {
    std::string label;
    std::string text;
    std::uint32_t replaced; // lines replaced by the fix
    std::string kept;       // what follows the new header after the fix
  };
  const Case cases[] = {
      {"twelve lines, then the maintainer's comments", twelve + maintainer + body, 12,
       maintainer + body},
      {"renamed to a much longer name", expected_header("python-requests-toolbelt") + body, 14,
       body},
      {"a line that lines up with nothing ends the old header", join(extra_line) + body, 4,
       join(std::vector<std::string>(extra_line.begin() + 4, extra_line.end())) + body},
      {"an indented first line still counts",
       "  " + replace_all(join(lines), "2026", "2020") + body, 14, body},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const testing::FullFindings result = testing::full(head("foo", c.text));
    ASSERT_EQ(result.diagnostics.size(), 1U);
    EXPECT_EQ(result.diagnostics[0].message, kOutdated);
    EXPECT_EQ(result.diagnostics[0].range, (Range{{0, 0}, {14, 0}}));
    ASSERT_EQ(result.actions.size(), 1U);
    EXPECT_EQ(result.actions[0].edits.at(0).range, (Range{{0, 0}, {c.replaced, 0}}));
    const std::string fixed = apply_action(c.text, result.actions[0]);
    EXPECT_EQ(fixed, expected_header("foo") + c.kept);
    EXPECT_TRUE(head("foo", fixed).diagnostics.empty());
  }
}

TEST(Header, SimilarityThreshold) {
  // Substituting d code points of the normalised header by one absent from it gives a
  // distance of exactly d over the same length.
  const std::string want = formatting::normalise_header(expected_header("foo"));
  std::u32string points = utf8::code_points(want);
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!utf8::is_white_space(points[i])) {
      positions.push_back(i);
    }
  }
  const double length = static_cast<double>(points.size());
  std::size_t limit = 0;
  // limit is the largest distance that keeps 1 − d/length at 0.7 or more. For a length of 1000, d
  // = 300 gives exactly 0.7 and 301 falls short, so limit would be 300.
  while (1.0 - static_cast<double>(limit + 1) / length >= 0.7) {
    ++limit;
  }
  // Needs more non-blank positions than the largest d, so k·size/d yields distinct indices.
  ASSERT_LT(limit + 1, positions.size());
  for (const std::size_t d : {std::size_t{1}, limit - 1, limit, limit + 1, limit + 2}) {
    SCOPED_TRACE(d);
    std::u32string changed = points;
    for (std::size_t k = 0; k < d; ++k) {
      // Spreads the substitutions over the non-blank code points; the snowman never occurs in the
      // header, so each one costs exactly one.
      changed[positions[k * positions.size() / d]] = U'☃';
    }
    const testing::FullFindings result =
        testing::full(head("foo", encode(changed) + "\nName: foo\n"));
    ASSERT_EQ(result.diagnostics.size(), 1U);
    EXPECT_EQ(result.diagnostics[0].message, d <= limit ? kOutdated : kMissing);
  }
  // Extra text appended to the last header line: only the length grows.
  std::size_t extra = 0;
  // Appending e characters gives a distance of e over length + e. For a length of 1000, e = 428
  // gives about 0.7003 and 429 about 0.6998.
  while (1.0 - static_cast<double>(extra + 1) / (length + static_cast<double>(extra + 1)) >= 0.7) {
    ++extra;
  }
  for (const std::size_t d : {extra, extra + 1}) {
    SCOPED_TRACE(d);
    const testing::FullFindings result =
        testing::full(head("foo", want + std::string(d, 'z') + "\n"));
    ASSERT_EQ(result.diagnostics.size(), 1U);
    EXPECT_EQ(result.diagnostics[0].message, d <= extra ? kOutdated : kMissing);
  }
}

// Reference Levenshtein distance that keeps one row of the full matrix. diagonal saves the
// previous row's value at j−1 before it is overwritten; "kitten"/"sitting" gives 3.
std::uint32_t naive_distance(std::u32string_view a, std::u32string_view b) {
  std::vector<std::uint32_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    row[j] = static_cast<std::uint32_t>(j);
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::uint32_t diagonal = row[0];
    row[0] = static_cast<std::uint32_t>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::uint32_t up = row[j];
      row[j] = std::min({up + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0U : 1U)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// bounded_distance must return the exact distance up to limit and limit+1 beyond it, in both
// argument orders. Fixed edge cases are checked along with 40 random pairs.
TEST(Header, BoundedDistanceAgreesWithFullMatrix) {
  std::vector<std::pair<std::u32string, std::u32string>> pairs = {
      {U"", U""},
      {U"", U"abc"},
      {U"kitten", U"sitting"},
      {U"abc", U"abc"},
      {U"flaw", U"lawn"},
      {U"ВЕЛМОРА", U"VELMORA"},
      {U"abcdef", U"fedcba"},
      {U"aaaa", U"aaaaaaaa"},
      {U"😀x", U"x😀"},
  };
  // Deterministic pseudo-random strings over a small alphabet.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every run; bits 16 to
    // 30 are returned.
    seed = seed * 1103515245U + 12345U;
    return (seed >> 16U) & 0x7FFFU;
  };
  for (int n = 0; n < 40; ++n) {
    std::u32string a;
    std::u32string b;
    // Lengths 0–11 over three letters, so matches and near-matches are frequent.
    const std::uint32_t la = next() % 12;
    const std::uint32_t lb = next() % 12;
    for (std::uint32_t i = 0; i < la; ++i) {
      a.push_back(U'a' + next() % 3);
    }
    for (std::uint32_t i = 0; i < lb; ++i) {
      b.push_back(U'a' + next() % 3);
    }
    pairs.emplace_back(a, b);
  }
  for (const auto &[a, b] : pairs) {
    SCOPED_TRACE(encode(a) + " / " + encode(b));
    const std::uint32_t full = naive_distance(a, b);
    for (std::uint32_t limit = 0; limit <= 14; ++limit) {
      SCOPED_TRACE(limit);
      EXPECT_EQ(formatting::bounded_distance(a, b, limit), std::min(full, limit + 1));
      EXPECT_EQ(formatting::bounded_distance(b, a, limit), std::min(full, limit + 1));
    }
  }
}

TEST(Header, HostileInputStaysBounded) {
  // Fourteen lines of a megabyte each at the top of a file.
  std::string huge;
  // Every line differs completely from the header, so the expected result is a missing-header
  // finding; the test depends on the comparison's work staying bounded on megabyte lines.
  for (int i = 0; i < 14; ++i) {
    huge += "# " + std::string(1 << 20, static_cast<char>('a' + i)) + "\n";
  }
  huge += "Name: foo\n";
  testing::FullFindings result = testing::full(head("foo", huge));
  ASSERT_EQ(result.diagnostics.size(), 1U);
  EXPECT_EQ(result.diagnostics[0].message, kMissing);

  // A megabyte-long package name against a header line of the same length that differs.
  const std::string name(1 << 20, 'a');
  std::string text = expected_header(std::string(1 << 20, 'b'));
  result = testing::full(head(name, text));
  ASSERT_EQ(result.diagnostics.size(), 1U);
  EXPECT_EQ(result.diagnostics[0].message, kMissing);
  // The same long name in place gives no finding at all.
  EXPECT_TRUE(head(name, expected_header(name)).diagnostics.empty());
}

TEST(Header, FixSettlesOnCorpus) {
  for (const std::string &path : testing::corpus_samples()) {
    SCOPED_TRACE(path);
    const std::string text = testing::read_file(path);
    // Without a header: the fix inserts one above the untouched text.
    testing::FullFindings result = testing::full(head("pkg", text));
    ASSERT_EQ(result.actions.size(), 1U);
    std::string fixed = apply_action(text, result.actions[0]);
    EXPECT_EQ(fixed, expected_header("pkg") + text);
    EXPECT_TRUE(head("pkg", fixed).diagnostics.empty());
    // With an outdated header: the fix replaces the header and keeps every line of the file.
    const std::string old = replace_all(expected_header("pkg"), "2026", "2021") + text;
    result = testing::full(head("pkg", old));
    ASSERT_EQ(result.diagnostics.size(), 1U);
    EXPECT_EQ(result.diagnostics[0].message, kOutdated);
    fixed = apply_action(old, result.actions.at(0));
    EXPECT_EQ(fixed, expected_header("pkg") + text);
    EXPECT_TRUE(head("pkg", fixed).diagnostics.empty());
  }
}

} // namespace
} // namespace quillet
