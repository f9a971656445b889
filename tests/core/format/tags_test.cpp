// Tests of the tag value alignment check: target column, messages, per-tag and all-tag fixes,
// and the fixes applied to fixtures and real spec files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/format/apply_edits.h"
#include "core/format/corpus.h"
#include "model/status/format/tags.h"

namespace quillet {
namespace {

using formatting::tags;
using testing::apply_action;
using testing::scan_tags;
using testing::tag_names;

constexpr std::string_view kUri = "file:///a.spec";

// end is computed before value is moved from. It counts the value's bytes, so "x" at column 0
// spans columns 0 to 1.
Tag make_tag(std::string name, std::string value, std::uint32_t line, std::uint32_t column) {
  const auto end = column + static_cast<std::uint32_t>(value.size());
  return Tag{.name = std::move(name),
             .value = std::move(value),
             .range = {.start = {line, column}, .end = {line, end}}};
}

// In these cases the longest name decides the column. Up to 20 characters gives 20, and longer
// names raise it: 21 gives 24, 24 stays 24, and 25 gives 28.
TEST(TagAlignment, TargetColumn) {
  struct Case {
    std::vector<std::string> names;
    std::uint32_t target;
  };
  const Case cases[] = {
      {{"Name"}, 20},
      {{"BuildConflicts", "Name"}, 20},
      {{std::string(20, 'A')}, 20},
      {{std::string(21, 'A')}, 24},
      {{"Name", std::string(24, 'A')}, 24},
      {{std::string(25, 'A')}, 28},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    std::vector<Tag> list;
    for (const std::string &name : c.names) {
      list.push_back(make_tag(name, "x", 0, 0));
    }
    EXPECT_EQ(formatting::target_column(list), c.target);
  }
}

TEST(TagAlignment, NothingToReport) {
  // An empty tag list over empty text gives no diagnostics.
  EXPECT_TRUE(tags({}, "").diagnostics.empty());
  // "Name:" (5) plus 15 blanks puts both values exactly at column 20, so nothing is reported.
  const std::string text = "Name:               foo\nVersion:            1\n";
  const testing::FullFindings result = testing::full(tags(scan_tags(text, tag_names()), text));
  EXPECT_TRUE(result.diagnostics.empty());
  EXPECT_TRUE(result.actions.empty());
}

TEST(TagAlignment, MessagesAndEdits) {
  struct Case {
    std::string text; // one tag line
    std::string message;
    Range edit_range;
    std::string new_text;
  };
  // Traces: in "Name: foo" the value starts at 6, so 20 - 6 = 14 blanks are inserted before it
  // over the range 6 to 9. At 24, the range 20 to 27 is replaced by the value alone, which drops
  // four blanks. The tab in "Name:\t" counts as one column, so the value is again at 6.
  const Case cases[] = {
      {"Name: foo\n",
       "Значение тега начинается в колонке 6, должно быть 20.",
       {{0, 6}, {0, 9}},
       std::string(14, ' ') + "foo"},
      {"Name:                   foo\n",
       "Значение тега начинается в колонке 24, должно быть 20.",
       {{0, 20}, {0, 27}},
       "foo"},
      {"Name:\tfoo bar  \n",
       "Значение тега начинается в колонке 6, должно быть 20.",
       {{0, 6}, {0, 15}},
       std::string(14, ' ') + "foo bar  "},
      // A carriage return ending the value is part of the line end: the edit stops before it.
      {"Name: foo\r\n",
       "Значение тега начинается в колонке 6, должно быть 20.",
       {{0, 6}, {0, 9}},
       std::string(14, ' ') + "foo"},
      {"Name:                   foo\r\n",
       "Значение тега начинается в колонке 24, должно быть 20.",
       {{0, 20}, {0, 27}},
       "foo"},
      // Qualifier reaching past the target column: only the blank run shrinks to one blank.
      {"Requires(post,postun):    coreutils\n",
       "Значение тега начинается в колонке 26, должно быть 20.",
       {{0, 22}, {0, 26}},
       " "},
      // Blanks that start before the target column: only blanks between it and the value go.
      {"Requires(pre):             x\n",
       "Значение тега начинается в колонке 27, должно быть 20.",
       {{0, 20}, {0, 28}},
       "x"},
      // UTF-16 columns: a character outside the BMP in the value counts two units.
      {"Summary: 😀 ok\n",
       "Значение тега начинается в колонке 9, должно быть 20.",
       {{0, 9}, {0, 14}},
       std::string(11, ' ') + "😀 ok"},
  };
  // Each text holds exactly one tag, so exactly one diagnostic is expected for it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Tag> list = scan_tags(c.text, tag_names());
    ASSERT_EQ(list.size(), 1U);
    const testing::FullFindings result = testing::full(tags(list, c.text));
    ASSERT_EQ(result.diagnostics.size(), 1U);
    const Diagnostic &diagnostic = result.diagnostics[0];
    EXPECT_EQ(diagnostic.message, c.message);
    // The diagnostic covers the tag's value range rather than the whole line.
    EXPECT_EQ(diagnostic.range, list[0].range);
    EXPECT_EQ(diagnostic.severity, Severity::Information);
    EXPECT_EQ(diagnostic.source, "quillet-server");
    // There are two actions: the preferred per-tag fix, and the all-tags fix, which for a single
    // tag carries the same edit.
    ASSERT_EQ(result.actions.size(), 2U);
    const testing::FullAction &one = result.actions[0];
    EXPECT_EQ(one.title, "Выровнять значение тега " + list[0].name);
    EXPECT_EQ(one.kind, "refactor");
    EXPECT_EQ(one.fix, FixKind::TagAlignment);
    EXPECT_EQ(diagnostic.kind, FindingKind::TagAlignment);
    EXPECT_TRUE(one.is_preferred);
    EXPECT_EQ(one.diagnostics, std::vector<Diagnostic>{diagnostic});
    ASSERT_EQ(one.edits.size(), 1U);
    EXPECT_EQ(one.edits[0].range, c.edit_range);
    EXPECT_EQ(one.edits[0].new_text, c.new_text);
    const testing::FullAction &all = result.actions[1];
    EXPECT_EQ(all.title, "Выровнять все теги");
    EXPECT_EQ(all.kind, "refactor");
    EXPECT_EQ(all.fix, FixKind::AllTags);
    EXPECT_FALSE(all.is_preferred);
    EXPECT_EQ(all.diagnostics, one.diagnostics);
    // With one fixable tag, the all-tags action holds exactly the per-tag edit.
    EXPECT_EQ(all.edits, one.edits);
  }
}

TEST(TagAlignment, UnfixableTagsKeepTheirDiagnosticOnly) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Epoch's empty value has its range at column 0 of the next line, hence "колонке 0".
  // "Requires(post,postun): " already puts the value at 23, and with only one blank, or none,
  // there is nothing to shrink.
  const Case cases[] = {
      // Empty value: its range is at the start of the following line, which must not change.
      {"Epoch:\nfoo\n", "Значение тега начинается в колонке 0, должно быть 20."},
      {"Epoch:   \r\n", "Значение тега начинается в колонке 0, должно быть 20."},
      // Text before the value reaches past the target and only one blank (or none) separates.
      {"Requires(post,postun): coreutils\n",
       "Значение тега начинается в колонке 23, должно быть 20."},
      {"Requires(post,postun,preun):x\n", "Значение тега начинается в колонке 28, должно быть 20."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Tag> list = scan_tags(c.text, tag_names());
    ASSERT_EQ(list.size(), 1U);
    const testing::FullFindings result = testing::full(tags(list, c.text));
    ASSERT_EQ(result.diagnostics.size(), 1U);
    EXPECT_EQ(result.diagnostics[0].message, c.message);
    // These tags get their diagnostic but no action of either kind.
    EXPECT_TRUE(result.actions.empty());
  }
}

TEST(TagAlignment, AllTagsActionHoldsOnlyWhatItFixes) {
  const std::string text = "Name: foo\n"
                           "Epoch:\n"
                           "Version:            1\n"
                           "Requires(post,postun): x\n"
                           "Release:                2\n";
  // Version's value sits exactly at 20, so only the other four tags are reported.
  const std::vector<Tag> list = scan_tags(text, tag_names());
  ASSERT_EQ(list.size(), 5U);
  const testing::FullFindings result = testing::full(tags(list, text));
  ASSERT_EQ(result.diagnostics.size(), 4U);
  EXPECT_EQ(result.diagnostics[0].range, list[0].range);
  EXPECT_EQ(result.diagnostics[1].range, list[1].range);
  EXPECT_EQ(result.diagnostics[2].range, list[3].range);
  EXPECT_EQ(result.diagnostics[3].range, list[4].range);
  // Epoch has an empty value and the long Requires qualifier leaves nothing to shrink. That leaves
  // per-tag fixes only for Name and Release, plus the all-tags action.
  ASSERT_EQ(result.actions.size(), 3U);
  EXPECT_EQ(result.actions[0].title, "Выровнять значение тега Name");
  EXPECT_EQ(result.actions[1].title, "Выровнять значение тега Release");
  const testing::FullAction &all = result.actions[2];
  EXPECT_EQ(all.title, "Выровнять все теги");
  // The all-tags action carries only the diagnostics and edits of the tags it actually fixes, in
  // document order.
  EXPECT_EQ(all.diagnostics,
            (std::vector<Diagnostic>{result.diagnostics[0], result.diagnostics[3]}));
  EXPECT_EQ(all.edits,
            (std::vector<TextEdit>{result.actions[0].edits[0], result.actions[1].edits[0]}));
  // "Release:" (8) plus 16 blanks puts its value at 24, and four blanks are removed to bring it to
  // 20.
  EXPECT_EQ(apply_action(text, all), "Name:               foo\n"
                                     "Epoch:\n"
                                     "Version:            1\n"
                                     "Requires(post,postun): x\n"
                                     "Release:            2\n");
}

TEST(TagAlignment, RepeatedTagsAreExaminedOneByOne) {
  // Values start at 6, 10, 20 and 11. The third is already aligned, so three diagnostics are
  // expected, plus three per-tag actions and one all-tags action with three edits.
  const std::string text = "Name: a\n"
                           "Requires: b\n"
                           "%package devel\n"
                           "Requires:           c\n"
                           "Requires:  d\n";
  const std::vector<Tag> list = scan_tags(text, tag_names());
  const testing::FullFindings result = testing::full(tags(list, text));
  ASSERT_EQ(result.diagnostics.size(), 3U);
  ASSERT_EQ(result.actions.size(), 4U);
  EXPECT_EQ(result.actions[3].edits.size(), 3U);
  EXPECT_EQ(result.actions[3].diagnostics, result.diagnostics);
}

TEST(TagAlignment, EachFindingKeepsItsOwnColumnAndTagName) {
  // Findings of one column share their message and actions of one name their title; columns
  // and names that recur, alternate or lie far right must still each get their own text.
  const std::string far(1100, ' ');
  // far is 1100 blanks, so the Release values start at 1108 or 1109. All seven tags are
  // misaligned, which gives seven diagnostics and seven per-tag actions plus one all-tags action.
  const std::string text = "Name: a\n"
                           "Version:   1\n"
                           "Name: b\n"
                           "Release:" +
                           far + "2\n" + "Version: 3\n" + "Release:" + far + " 4\n" +
                           "Release:" + far + "5\n";
  const std::vector<Tag> list = scan_tags(text, tag_names());
  ASSERT_EQ(list.size(), 7U);
  const testing::FullFindings result = testing::full(tags(list, text));
  ASSERT_EQ(result.diagnostics.size(), list.size());
  ASSERT_EQ(result.actions.size(), list.size() + 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    // Each message must name the tag's own start column, even when a neighbouring finding has a
    // different one.
    EXPECT_EQ(result.diagnostics[i].message, "Значение тега начинается в колонке " +
                                                 std::to_string(list[i].range.start.character) +
                                                 ", должно быть 20.");
    EXPECT_EQ(result.diagnostics[i].source, "quillet-server");
    EXPECT_EQ(result.actions[i].title, "Выровнять значение тега " + list[i].name);
    EXPECT_EQ(result.actions[i].diagnostics, std::vector<Diagnostic>{result.diagnostics[i]});
  }
}

/// Applies "Выровнять все теги" and checks that every tag whose fix was offered is aligned
/// afterwards, that nothing but blanks changed and that no other line changed.
void expect_alignment_settles(const std::string &text) {
  const std::vector<Tag> before = scan_tags(text, tag_names());
  const testing::FullFindings result = testing::full(tags(before, text));
  // No action means nothing was fixable, so there is nothing to apply or check.
  if (result.actions.empty()) {
    return;
  }
  // The all-tags action is the last one whenever any fix is offered, as the tests above show.
  const testing::FullAction &all = result.actions.back();
  ASSERT_EQ(all.title, "Выровнять все теги");
  const std::string fixed = apply_action(text, all);
  const std::vector<Tag> after = scan_tags(fixed, tag_names());
  // Only blanks change, so the same tags must be found again, on the same lines with the same
  // values.
  ASSERT_EQ(after.size(), before.size());
  // Names are unchanged by the fix, so the target taken from the old tags still holds for the new
  // ones.
  const std::uint32_t target = formatting::target_column(before);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].value, before[i].value);
    EXPECT_EQ(after[i].range.start.line, before[i].range.start.line);
    if (after[i].range.start.character != target) {
      // Left unaligned only when there was no full fix: empty value or a long qualifier.
      const bool empty = before[i].value.empty();
      const bool long_prefix =
          before[i].range.start.character > target && after[i].range.start.character > target;
      EXPECT_TRUE(empty || long_prefix)
          << before[i].name << " on line " << before[i].range.start.line;
    }
  }
  // Remaining diagnostics are exactly those of the tags without a full fix.
  const testing::FullFindings again = testing::full(tags(after, fixed));
  for (const Diagnostic &diagnostic : again.diagnostics) {
    // A remaining finding must be an empty value, whose range is empty, or a value that still
    // starts past the target.
    const bool unfixed_kind =
        diagnostic.range.start == diagnostic.range.end || diagnostic.range.start.character > target;
    EXPECT_TRUE(unfixed_kind) << diagnostic.message;
  }
  // Only blanks were inserted or removed.
  std::string stripped_before;
  std::string stripped_after;
  // Only ' ' is stripped, so a tab such as the one in "Version:\t1" must survive the fix.
  for (const char ch : text) {
    if (ch != ' ') {
      stripped_before.push_back(ch);
    }
  }
  for (const char ch : fixed) {
    if (ch != ' ') {
      stripped_after.push_back(ch);
    }
  }
  EXPECT_EQ(stripped_before, stripped_after);
}

TEST(TagAlignment, FixAllSettlesOnFixtures) {
  // These fixtures cover CRLF, a tab separator, a wide name with an emoji value, an empty value,
  // and a long qualifier on text without a final line feed.
  for (const char *text : {"Name: foo\nVersion: 1\n", "Name: foo\r\nVersion:\t1\r\n",
                           "Name:                        foo\nSummary: 😀\n", "Epoch:\nName: x\n",
                           "Requires(post,postun):      a\nName: b"}) {
    SCOPED_TRACE(text);
    expect_alignment_settles(text);
  }
}

// Every sample spec file must satisfy the same checks after the all-tags fix is applied.
TEST(TagAlignment, FixAllSettlesOnCorpus) {
  for (const std::string &path : testing::corpus_samples()) {
    SCOPED_TRACE(path);
    expect_alignment_settles(testing::read_file(path));
  }
}

} // namespace
} // namespace quillet
