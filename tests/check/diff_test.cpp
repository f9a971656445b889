/*
 * Table tests for unified_diff with the file name "f": each case gives the text before and after
 * and the exact diff expected. The cases cover an unchanged text (empty diff), three lines of
 * context around a change, a last line with no newline, an empty before text and two changes far
 * enough apart to need two hunks. A second test rewrites 5000 lines and checks that the result
 * stays one hunk of the right size.
 */
#include <gtest/gtest.h>

#include "diff.h"

namespace quillet::check {
namespace {

TEST(UnifiedDiff, HunksWithContextAndMissingFinalNewline) {
  struct Case {
    const char *before;
    const char *after;
    const char *diff;
  };
  const Case cases[] = {
      {"a\n", "a\n", ""},
      {"1\n2\n3\n4\n5\n6\n7\n8\n", "1\n2\n3\n4\nfive\n6\n7\n8\n",
       "--- a/f\n+++ b/f\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
      {"x\ny", "x\ny\n",
       "--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n x\n-y\n\\ No newline at end of file\n+y\n"},
      {"", "new\n", "--- a/f\n+++ b/f\n@@ -0,0 +1,1 @@\n+new\n"},
      // Two changes far apart make two hunks.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "one\n2\n3\n4\n5\n6\n7\n8\n9\nten\n",
       "--- a/f\n+++ b/f\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -7,4 +7,4 @@\n 7\n 8\n "
       "9\n-10\n+ten\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    // SCOPED_TRACE puts the before text in any failure message, which shows which case broke.
    EXPECT_EQ(unified_diff(c.before, c.after, "f"), c.diff);
  }
}

TEST(UnifiedDiff, LargeRewriteStaysOneCorrectHunk) {
  std::string before, after;
  for (int i = 0; i < 5000; ++i) {
    before += "line " + std::to_string(i) + "\n";
    after += "    line " + std::to_string(i) + "\n";
  }
  const std::string diff = unified_diff(before, after, "big");
  // rfind with position 0 can only match at the start, so this checks that the diff begins with
  // both headers and a single hunk spanning all 5000 lines on each side.
  EXPECT_EQ(diff.rfind("--- a/big\n+++ b/big\n@@ -1,5000 +1,5000 @@\n", 0), 0u);
  // Three header lines plus 5000 removed and 5000 added lines, each ending in a newline: any
  // context line or second hunk header would change the count.
  EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 3 + 10000);
}

} // namespace
} // namespace quillet::check
