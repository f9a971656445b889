// The conditional handler: distinct openers and the stack of open blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parser/analyse.h"
#include "model/status/parser/patterns.h"
#include "model/status/status.h"

namespace quillet {
namespace {

using testing::analyse;
using testing::range;

// Each text is analysed whole, then the recorded openers and the stack of still-open blocks are
// compared. An opener records its keyword's range and the rest of the first line as its
// expression, which keeps a trailing '\r'. Its columns count UTF-16 units, so the emoji takes two
// (4 to 11). In an open block, the flag turns true after %else, and the number is the opener's
// index among conditions. An unmatched %endif or %else records nothing.
TEST(ConditionHandler, RecordsOpenersAndTracksOpenBlocks) {
  struct Case {
    std::string text;
    std::vector<Condition> conditions;
    std::vector<OpenCondition> open;
  };
  const std::vector<Case> cases = {
      {"%if 0%{?with_docs}\n",
       {{"%if", range(0, 0, 3), "0%{?with_docs}", range(0, 4, 18)}},
       {{false, 0}}},
      {"%if 0%{?with_docs}\nx\n%endif\n",
       {{"%if", range(0, 0, 3), "0%{?with_docs}", range(0, 4, 18)}},
       {}},
      {"%ifarch x86_64\n%else\n",
       {{"%ifarch", range(0, 0, 7), "x86_64", range(0, 8, 14)}},
       {{true, 0}}},
      {"%if 1\n%if 1\n",
       {{"%if", range(0, 0, 3), "1", range(0, 4, 5)}, {"%if", range(1, 0, 3), "1", range(1, 4, 5)}},
       {{false, 0}, {false, 1}}},
      {"%ifos linux\n%ifnarch s390x\n%else\n%endif\n%ifnos hurd  \r\n",
       {{"%ifos", range(0, 0, 5), "linux", range(0, 6, 11)},
        {"%ifnarch", range(1, 0, 8), "s390x", range(1, 9, 14)},
        {"%ifnos", range(4, 0, 6), "hurd  \r", range(4, 7, 14)}},
       {{false, 0}, {false, 2}}},
      {"%endif\n%else\n", {}, {}},
      {"%if\n", {{"%if", range(0, 0, 3), "", range(1, 0, 0)}}, {{false, 0}}},
      {"%if \U0001F600 == x\n",
       {{"%if", range(0, 0, 3), "\U0001F600 == x", range(0, 4, 11)}},
       {{false, 0}}},
      {"%if (a ||\n b)\n", {{"%if", range(0, 0, 3), "(a ||", range(0, 4, 9)}}, {{false, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Status status = analyse(c.text);
    EXPECT_EQ(status.dynamic.specfile.conditions, c.conditions);
    EXPECT_EQ(status.dynamic.open_conditions, c.open);
    // Only the formatting checks (source "quillet-server") may report on these texts.
    for (const Diagnostic &diagnostic : status.dynamic.diagnostics) {
      EXPECT_EQ(diagnostic.source, "quillet-server") << diagnostic.message;
    }
  }
}

// handle_condition is called twice with the same line and match. The equal opener is stored only
// once, yet each call pushes its own open block, and both point at index 0.
TEST(ConditionHandler, EqualOpenerIsStoredOnce) {
  Status status = Status::make_default();
  const std::string text = "%if 1\n";
  const std::optional<LineMatch> match = match_line(LinePattern::Condition, text);
  ASSERT_TRUE(match.has_value());
  status.handle_condition(4, text, *match);
  status.handle_condition(4, text, *match);
  EXPECT_EQ(status.dynamic.specfile.conditions.size(), 1u);
  EXPECT_EQ(status.dynamic.open_conditions, (std::vector<OpenCondition>{{false, 0}, {false, 0}}));
}

} // namespace
} // namespace quillet
