// The route choice against the plain way of choosing: every pattern in route order, the first
// that matches with a name its route takes wins.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/meta/meta.h"
#include "model/status/parser/route.h"
#include "model/status/status.h"
#include "statement_sources.h"

namespace quillet {
namespace {

bool takes(std::span<const Meta> entries, std::string_view name) {
  for (const Meta &entry : entries) {
    if (entry.name == name) {
      return true;
    }
  }
  return false;
}

/// Every pattern runs, in route order.
RouteChoice choose_route_plainly(std::string_view text) {
  struct Plain {
    LinePattern pattern;
    StatementKind kind;
    std::span<const Meta> names;
  };
  const std::array<Plain, 4> routes = {{
      {LinePattern::Tag, StatementKind::Tag, meta::tag()},
      {LinePattern::Section, StatementKind::Section, meta::section()},
      {LinePattern::Directive, StatementKind::Directive, meta::directive()},
      {LinePattern::Condition, StatementKind::Condition, meta::condition()},
  }};
  RouteChoice choice;
  for (const Plain &route : routes) {
    std::optional<LineMatch> match = match_line(route.pattern, text);
    if (!match) {
      continue;
    }
    choice.matched = true;
    const std::optional<std::string_view> name = cap_to_str(*match, "name");
    const bool undefine = route.kind == StatementKind::Directive && name == "%undefine";
    if (name && (takes(route.names, *name) || undefine)) {
      choice.match = match;
      choice.kind = route.kind;
      return choice;
    }
  }
  return choice;
}

void expect_same_choice(std::string_view text) {
  const RouteChoice fast = choose_route(text);
  const RouteChoice plain = choose_route_plainly(text);
  EXPECT_EQ(fast.matched, plain.matched);
  ASSERT_EQ(fast.match.has_value(), plain.match.has_value());
  if (!plain.match) {
    return;
  }
  EXPECT_EQ(fast.kind, plain.kind);
  for (const char *group : {"name", "index", "language", "bkts", "tkey", "body"}) {
    EXPECT_EQ(cap_to_str(*fast.match, group), cap_to_str(*plain.match, group)) << group;
  }
}

TEST(ChooseRoute, AgreesWithTryingEveryPatternOnEveryCorpusStatement) {
  testing::for_each_corpus_statement([](std::string_view text) { expect_same_choice(text); });
}

TEST(ChooseRoute, AgreesWithTryingEveryPatternOnGeneratedStatements) {
  // Names of every route, names one character longer or shorter than them, and pieces that
  // end a word, continue it, or make the first bytes unsure.
  const testing::StatementShapes shapes{
      {"Name",      "Source1",  "Summary(",  "BuildRequires", "%",        "%if",
       "%ifarch",   "%else",    "%endif",    "%define",       "%definex", "%global",
       "%undefine", "%undefin", "%prep",     "%files",        "%package", "%description",
       "%changelo", "%x",       "Requires(", "%elif",         "a",        "-",
       " ",         "#",        "%{",        "Patch"},
      {"a", "Z", "_",      "7",      ":",      "(",      ")",    " ",  "\t", "\n", "%",
       "{", "}", "\u0663", "\u0436", "\u00a0", "\u3000", "\xff", "\\", "!",  "e",  "s"},
      10};
  testing::for_each_generated_statement(shapes, 23, 20000,
                                        [](std::string_view text) { expect_same_choice(text); });
}

} // namespace
} // namespace quillet
