#include <gtest/gtest.h>

#include "model/status/status.h"

namespace quillet {
namespace {

void expect_same_analysis(const Dynamic &got, const Dynamic &want) {
  EXPECT_EQ(got.file.uri, want.file.uri);
  EXPECT_EQ(got.file.text, want.file.text);
  EXPECT_EQ(got.spec.name, want.spec.name);
  EXPECT_EQ(got.spec.tags, want.spec.tags);
  EXPECT_EQ(got.specfile.conditions, want.specfile.conditions);
  EXPECT_EQ(got.open_conditions, want.open_conditions);
  EXPECT_EQ(got.statements, want.statements);
  EXPECT_EQ(got.diagnostics, want.diagnostics);
  EXPECT_EQ(got.actions, want.actions);
}

// An update replaces the whole analysis: nothing of an earlier text (its tags, open conditions,
// definitions, reports or fixes) survives into the analysis of the next one.
TEST(Status, UpdateLeavesNothingOfTheEarlierText) {
  const std::string earlier = "Name: first\nVersion:\t1\n%define mine 2\n%if 0%{?fedora}\n"
                              "Release: %{mine}%{unknown}\n%description\nLeft open\n";
  const std::string later = "Name: %{?mine}second\nRelease: %{mine}\n";
  Status reused = Status::make_default();
  reused.update("file:///first.spec", earlier);
  ASSERT_FALSE(reused.dynamic.open_conditions.empty()) << "the earlier text must leave state";
  reused.update("file:///second.spec", later);

  Status fresh = Status::make_default();
  fresh.update("file:///second.spec", later);
  expect_same_analysis(reused.dynamic, fresh.dynamic);
  EXPECT_EQ(reused.dynamic.spec.name, "%{?mine}second") << "the earlier definition leaked";
}

} // namespace
} // namespace quillet
