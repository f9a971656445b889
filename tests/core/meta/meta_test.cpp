// Tests of the keyword catalogue: order of `all`, exact lookup and texts that must stay byte-exact.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "model/meta/meta.h"

namespace quillet {
namespace {

// all() joins the directive, condition, section and tag tables in that order: 5 + 7 + 32 + 35 = 79
// entries. The first condition sits at 5, the first section at 12, the first tag (Name) at 5 + 7 +
// 32 = 44, and the last tag at 78.
TEST(Meta, AllListsTheFourTablesInOrder) {
  const auto entries = meta::all();
  ASSERT_EQ(entries.size(), 79U);
  EXPECT_EQ(entries[0]->name, "%define");
  EXPECT_EQ(entries[5]->name, "%if");
  EXPECT_EQ(entries[12]->name, "%description");
  EXPECT_EQ(entries[44]->name, "Name");
  EXPECT_EQ(entries[78]->name, "ExcludeOS");

  // Checks identity, not just equal names: each pointer must address the very element of its
  // table.
  std::size_t index = 0;
  for (auto table : {meta::directive(), meta::condition(), meta::section(), meta::tag()}) {
    for (const Meta &entry : table) {
      ASSERT_EQ(entries[index], &entry) << index;
      ++index;
    }
  }
  EXPECT_EQ(meta::directive().size(), 5U);
  EXPECT_EQ(meta::condition().size(), 7U);
  EXPECT_EQ(meta::section().size(), 32U);
  EXPECT_EQ(meta::tag().size(), 35U);
}

// Names must be unique across all four tables, and each entry must fill all four of its texts.
TEST(Meta, NamesAreUniqueAndEveryTextIsFilled) {
  std::set<std::string_view> names;
  for (const Meta *entry : meta::all()) {
    SCOPED_TRACE(std::string(entry->name));
    EXPECT_TRUE(names.insert(entry->name).second);
    EXPECT_FALSE(entry->label.empty());
    EXPECT_FALSE(entry->snippet.empty());
    EXPECT_FALSE(entry->example.empty());
    EXPECT_FALSE(entry->description.empty());
  }
}

// find matches the whole name exactly: no case folding, no trimming, no prefix, no trailing colon.
// An empty query finds nothing.
TEST(Meta, FindIsExactAndCaseSensitive) {
  struct Case {
    std::string_view query;
    const Meta *expected;
  };
  const Case cases[] = {
      {"Name", &meta::tag()[0]},
      {"name", nullptr},
      {"Name:", nullptr},
      {" Name", nullptr},
      {"Nam", nullptr},
      {"%prep", &meta::section()[2]},
      {"prep", nullptr},
      {"%if", &meta::condition()[0]},
      {"%define", &meta::directive()[0]},
      {"%undefine", nullptr},
      {"ExcludeOS", &meta::tag()[34]},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.query));
    EXPECT_EQ(meta::find(c.query), c.expected);
  }
}

// Tags 0 to 27 have the snippet name + ":", and the last seven (28 to 34) have name + ": ".
TEST(Meta, TagSnippetsEndWithColonThenSpaceForTheLastSeven) {
  const auto tags = meta::tag();
  for (std::size_t i = 0; i < tags.size(); ++i) {
    SCOPED_TRACE(std::string(tags[i].name));
    const std::string expected = std::string(tags[i].name) + (i < 28 ? ":" : ": ");
    EXPECT_EQ(tags[i].snippet, expected);
  }
  EXPECT_EQ(tags[27].snippet, "Enhances:");
  EXPECT_EQ(tags[28].snippet, "Recommends: ");
}

// A pointer to member picks which text field each row compares, so one table can check labels,
// snippets, examples and descriptions.
TEST(Meta, ExactTexts) {
  struct Case {
    std::string_view name;
    std::string_view Meta::*field;
    std::string_view expected;
  };
  const Case cases[] = {
      {"%define", &Meta::label, "Локальный макросс"},
      {"%define", &Meta::description,
       "Определяет локальный макрос, доступное только внутри текущего spec-файла. Может быть "
       "переопределено внутри блока %if, %prep и т.д."},
      {"%ifarch", &Meta::snippet, "%ifarch ${1:x86_64 aarch64}\n  $2\n%else\n  $3\n%endif\n$0"},
      {"%endif", &Meta::example, "%if ${1:condition}\n  $2\n%else\n  $3\n%endif\n$0"},
      {"%else", &Meta::snippet, "%else\n  $0"},
      {"%package", &Meta::description, "Создаёт подпакет. Опции:\n  - `<name>` — имя подпакета;\n"},
      {"%trigger", &Meta::snippet, "%trigger${1:in|un|postun -- pkg}\n$0"},
      {"%trigger", &Meta::description,
       "Базовый триггер. Опции:\n  - `in|un|postun` — стадия;\n  - `-- <pkg>` — зависимый пакет."},
      {"%changelog", &Meta::snippet,
       "%changelog\n* ${1:Thu Oct 23 2025 You <email>} ${2:1.0-1}\n- ${3:Initial build}\n$0"},
      {"%prep", &Meta::example, "%prep\n%autosetup\n"},
      {"%transfiletriggerin", &Meta::label, "Filetrigger в транзакции (установка)"},
      {"Summary", &Meta::example, "Summary(ru): Утилита для сборки RPM"},
      {"BuildRoot", &Meta::example, "BuildRoot: %{_tmppath}/%{name}-%{version}-root"},
      {"Name", &Meta::description, "Базовое имя пакета. Допустимы латиница, цифры, '-', '_'."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const Meta *entry = meta::find(c.name);
    ASSERT_NE(entry, nullptr);
    // The ->* operator reads the chosen field from the found entry.
    EXPECT_EQ(entry->*c.field, c.expected);
  }
}

} // namespace
} // namespace quillet
