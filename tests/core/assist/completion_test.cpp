// Tests of the completion list: macros in name order, then the whole catalogue.
#include <gtest/gtest.h>

#include <string>

#include "assist/assist.h"
#include "model/meta/meta.h"

namespace quillet {
namespace {

// With no macros defined, the list is exactly meta::all() in catalogue order, each item a snippet
// whose texts come straight from its catalogue entry.
TEST(Completion, EmptyTableGivesTheCatalogue) {
  Status status = Status::make_default();
  status.macros = Macroses::make_default();
  const auto items = completion(status);
  const auto keywords = meta::all();
  // The count is pinned, so adding or removing a catalogue entry must update this and the pipeline
  // test.
  ASSERT_EQ(items.size(), 79U);
  EXPECT_EQ(items.front().label, "%define");
  EXPECT_EQ(items.back().label, "ExcludeOS");
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(std::string(keywords[i]->name));
    const CompletionItem &item = items[i];
    EXPECT_EQ(item.label_prefix, "");
    EXPECT_EQ(item.label, keywords[i]->name);
    EXPECT_EQ(item.label_suffix, "");
    EXPECT_EQ(item.kind, 14);
    EXPECT_EQ(item.detail, keywords[i]->label);
    EXPECT_EQ(item.documentation, keywords[i]->description);
    EXPECT_EQ(item.insert_text, keywords[i]->snippet);
    EXPECT_TRUE(item.snippet);
    // Views into the static catalogue, not copies.
    EXPECT_EQ(item.label.data(), keywords[i]->name.data());
  }
  // Returns the insert text of the item with this label, or "<absent>" so a missing label fails
  // the comparison visibly.
  const auto insert_of = [&](std::string_view label) {
    for (const CompletionItem &item : items) {
      if (item.label == label) {
        return std::string(item.insert_text);
      }
    }
    return std::string("<absent>");
  };
  // Insert texts are compared byte for byte, including the trailing space and the ${1: devel} and
  // $0 placeholders.
  EXPECT_EQ(insert_of("Recommends"), "Recommends: ");
  EXPECT_EQ(insert_of("Name"), "Name:");
  EXPECT_EQ(insert_of("%package"), "%package${1: devel}\n$0");
}

TEST(Completion, MacrosComeFirstInByteOrder) {
  Status status = Status::make_default();
  status.macros = Macroses::make_default();
  status.dynamic.file.text = "Name: x\n";
  // The names are inserted out of order. Sorting compares raw bytes, so "B" comes before "_a",
  // which comes before the lowercase names, and the name whose first byte is 0xd1 comes after all
  // ASCII names.
  for (const char *name : {"b", "a", "_a", "B", "\xd1\x8f"}) {
    status.macros.insert(name, Macro{"file:///x.spec", std::string("v-") + name, {}, true});
  }
  const auto items = completion(status);
  // Five macros plus the 79 catalogue entries make 84.
  ASSERT_EQ(items.size(), 84U);
  const char *order[] = {"B", "_a", "a", "b", "\xd1\x8f"};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(order[i]);
    const CompletionItem &item = items[i];
    EXPECT_EQ(item.label_prefix, "%{");
    EXPECT_EQ(item.label, order[i]);
    EXPECT_EQ(item.label_suffix, "}");
    EXPECT_EQ(item.kind, 6);
    EXPECT_EQ(item.detail, "Определённый макрос");
    EXPECT_EQ(item.documentation, std::string("v-") + order[i]);
    EXPECT_EQ(item.insert_text, "");
    EXPECT_FALSE(item.snippet);
    // The documentation views the stored macro value rather than copying it.
    EXPECT_EQ(item.documentation.data(), status.macros.find(order[i])->value.data());
  }
  EXPECT_EQ(items[5].label, "%define");
  EXPECT_EQ(items.back().label, "ExcludeOS");
}

} // namespace
} // namespace quillet
