// The macro table and the built-in handlers of %define, %global and %undefine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/macros/macros.h"
#include "model/status/status.h"
#include "print.h"

namespace quillet {
namespace {

// Two distinct ranges, so a test can tell which definition ended up stored.
const Range r1{{1, 8}, {1, 11}};
const Range r2{{4, 8}, {4, 11}};

std::vector<std::string> names(const Macroses &table) {
  std::vector<std::string> out;
  for (const auto &[name, definition] : table.macros) {
    out.push_back(name);
  }
  return out;
}

Status document() {
  Status status = Status::make_default();
  status.dynamic.file.uri = "file:///pkg.spec";
  return status;
}

void call(Status &status, std::string_view keyword, std::vector<std::string> args,
          const Range &range) {
  // The key includes the '%', and `at` throws for an unknown keyword. A handler's result of
  // nullopt means no error, which every call here expects.
  const auto handler = status.macros.builtins.at(keyword);
  EXPECT_EQ(handler(status, std::move(args), range), std::nullopt);
}

TEST(Macroses, DefaultHasOnlyTheThreeBuiltins) {
  const Macroses table = Macroses::make_default();
  EXPECT_TRUE(table.macros.empty());
  std::vector<std::string_view> keys;
  for (const auto &[key, handler] : table.builtins) {
    keys.push_back(key);
    EXPECT_NE(handler, nullptr);
  }
  // Exactly these three keys, each with a non-null handler, come out in this order.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"%define", "%global", "%undefine"}));
}

TEST(Macroses, DefineAndGlobalJoinTheValue) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> value; // of "foo"; absent: nothing stored
  };
  // Arguments after the name are joined with one space: {"foo","1","2"} gives "1 2", and two empty
  // pieces give " ". A name alone, or no arguments, stores nothing, yet the handler still reports
  // no error.
  const std::vector<Case> cases = {
      {{"foo", "1", "2"}, "1 2"},        {{"foo", "(x) body"}, "(x) body"},
      {{"foo", "  a  b\n"}, "  a  b\n"}, {{"foo", "", ""}, " "},
      {{"foo"}, std::nullopt},           {{}, std::nullopt},
  };
  for (std::string_view keyword : {"%define", "%global"}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << keyword << " with " << c.args.size() << " args");
      Status status = document();
      call(status, keyword, c.args, r1);
      const Macro *found = status.macros.find("foo");
      if (!c.value) {
        EXPECT_TRUE(status.macros.macros.empty());
        continue;
      }
      ASSERT_NE(found, nullptr);
      // A definition made by a builtin is marked with `is_spec` true and keeps the call's range.
      EXPECT_EQ(*found, (Macro{"file:///pkg.spec", *c.value, r1, true}));
    }
  }
}

TEST(Macroses, LastDefinitionWins) {
  Status status = document();
  call(status, "%define", {"foo", "1"}, r1);
  call(status, "%global", {"foo", "2"}, r2);
  // Redefining replaces rather than adds: one entry, carrying the second value and range.
  EXPECT_EQ(status.macros.macros.size(), 1u);
  EXPECT_EQ(*status.macros.find("foo"), (Macro{"file:///pkg.spec", "2", r2, true}));

  status.macros.from_conf("bar", "file:///a.macros", "a", r1);
  status.macros.from_conf("bar", "file:///b.macros", "b", r2);
  // `from_conf` follows the same rule, with `is_spec` false.
  EXPECT_EQ(*status.macros.find("bar"), (Macro{"file:///b.macros", "b", r2, false}));
}

TEST(Macroses, UndefineRemovesWhateverItsOrigin) {
  Status status = document();
  status.macros.from_conf("file", "file:///m", "1", r1);
  status.macros.from_spec("doc", "file:///pkg.spec", "2", r1);
  // Undefining a missing name, or passing no arguments, leaves the table as it was; extra
  // arguments after the name are ignored.
  call(status, "%undefine", {"missing"}, r1);
  EXPECT_EQ(names(status.macros), (std::vector<std::string>{"doc", "file"}));
  call(status, "%undefine", {}, r1);
  EXPECT_EQ(names(status.macros), (std::vector<std::string>{"doc", "file"}));
  call(status, "%undefine", {"file", "ignored"}, r1);
  call(status, "%undefine", {"doc"}, r1);
  EXPECT_TRUE(status.macros.macros.empty());
}

TEST(Macroses, NamesAreOrderedBytewiseAndCaseSensitive) {
  Macroses table = Macroses::make_default();
  for (std::string name : {"foo", "Foo", "_x", "a", "B", "\xC3\xA9", "1"}) {
    table.from_spec(name, "file:///pkg.spec", name, r1);
  }
  // Bytewise order puts digits first, then capitals, '_', lowercase letters and finally multibyte
  // UTF-8 names. Lookup is exact, so "FOO" is not found.
  EXPECT_EQ(names(table),
            (std::vector<std::string>{"1", "B", "Foo", "_x", "a", "foo", "\xC3\xA9"}));
  EXPECT_EQ(table.find("Foo")->value, "Foo");
  EXPECT_EQ(table.find("FOO"), nullptr);
}

TEST(Macroses, SpecResetForgetsDocumentDefinitions) {
  Macroses table = Macroses::make_default();
  table.from_spec("x", "file:///pkg.spec", "1", r1);
  table.from_conf("y", "file:///m", "2", r2);
  // The reset drops definitions made by `from_spec` but keeps file definitions and the three
  // builtins.
  table.spec_reset();
  EXPECT_EQ(names(table), (std::vector<std::string>{"y"}));
  EXPECT_EQ(*table.find("y"), (Macro{"file:///m", "2", r2, false}));
  EXPECT_EQ(table.builtins.size(), 3u);
}

// A macro-file definition that the document replaces or removes comes back at the next reset,
// so the same text always sees the same table.
TEST(Macroses, SpecResetRestoresReplacedFileDefinitions) {
  const Macro file{"file:///m", "file", r1, false};
  struct Case {
    const char *what;
    // The lambdas capture nothing, so each can be stored as a plain function pointer.
    void (*change)(Macroses &);
  };
  const std::vector<Case> cases = {
      {"redefined", [](Macroses &t) { t.from_spec("y", "file:///pkg.spec", "doc", r2); }},
      {"redefined twice",
       [](Macroses &t) {
         t.from_spec("y", "file:///pkg.spec", "doc", r2);
         t.from_spec("y", "file:///pkg.spec", "doc2", r2);
       }},
      {"removed", [](Macroses &t) { t.remove("y"); }},
      {"redefined then removed",
       [](Macroses &t) {
         t.from_spec("y", "file:///pkg.spec", "doc", r2);
         t.remove("y");
       }},
      {"removed then redefined",
       [](Macroses &t) {
         t.remove("y");
         t.from_spec("y", "file:///pkg.spec", "doc", r2);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Macroses table = Macroses::make_default();
    table.from_conf("y", file.uri, file.value, file.range);
    c.change(table);
    // Whether y was replaced, removed or both, in either order, the reset brings back the file
    // definition unchanged.
    table.spec_reset();
    ASSERT_NE(table.find("y"), nullptr);
    EXPECT_EQ(*table.find("y"), file);
    // A second round behaves like the first.
    c.change(table);
    table.spec_reset();
    ASSERT_NE(table.find("y"), nullptr);
    EXPECT_EQ(*table.find("y"), file);
    // Nothing stays held aside after a reset, so the rounds cannot pile up state.
    EXPECT_TRUE(table.shadowed.empty());
  }
}

// The reset finds the document's definitions by the names recorded when they were made: a name
// removed and defined again, a name whose file definition came back, and definitions made in an
// earlier round must all be handled, and nothing of the file part may go.
TEST(Macroses, SpecResetAfterRemovalsAndManyRounds) {
  Macroses table = Macroses::make_default();
  table.from_conf("keep", "file:///m", "k", r1);
  table.from_conf("y", "file:///m", "file", r1);
  // Three rounds of the same mixed changes check that nothing from a round leaks into the next.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    table.from_spec("x", "file:///pkg.spec", "1", r2);
    table.remove("x");
    table.from_spec("x", "file:///pkg.spec", "2", r2);
    table.from_spec("y", "file:///pkg.spec", "doc", r2);
    table.remove("y");
    table.from_spec("z", "file:///pkg.spec", "3", r2);
    table.spec_reset();
    EXPECT_EQ(names(table), (std::vector<std::string>{"keep", "y"}));
    EXPECT_EQ(*table.find("y"), (Macro{"file:///m", "file", r1, false}));
    // The names recorded for the reset are cleared by it.
    EXPECT_TRUE(table.spec_names.empty());
  }
}

TEST(Macroses, NewerFileDefinitionIsNotOverwrittenByAKeptOne) {
  Macroses table = Macroses::make_default();
  table.from_conf("y", "file:///old", "old", r1);
  table.from_spec("y", "file:///pkg.spec", "doc", r1);
  // This file definition arrives while the document's "doc" hides the older one.
  table.from_conf("y", "file:///new", "new", r2);
  table.spec_reset();
  // The reset keeps the newest file definition rather than restoring the one that was hidden
  // first.
  EXPECT_EQ(*table.find("y"), (Macro{"file:///new", "new", r2, false}));
}

TEST(Macroses, BuiltinUndefineOfAFileDefinitionIsUndoneByReset) {
  Status status = document();
  status.macros.from_conf("y", "file:///m", "1", r1);
  // A builtin %undefine works on a file definition too, and this removal is also undone by the
  // reset.
  call(status, "%undefine", {"y"}, r2);
  EXPECT_EQ(status.macros.find("y"), nullptr);
  status.macros.spec_reset();
  ASSERT_NE(status.macros.find("y"), nullptr);
  EXPECT_FALSE(status.macros.find("y")->is_spec);
}

// A table layered over a shared read-only set of macro-file definitions must be
// indistinguishable from one that owns a copy of them, through every kind of change.
TEST(Macroses, LayeredTableBehavesLikeAFlatOne) {
  Macroses flat = Macroses::make_default();
  flat.from_conf("a", "file:///m", "conf-a", r1);
  flat.from_conf("b", "file:///m", "conf-b", r1);
  flat.from_conf("c", "file:///m", "conf-c", r1);
  // `base` shares the file definitions of `flat` as it stood at this point. `layered` is a copy of
  // `base` and gets the same steps as `flat`.
  const Macroses base = Macroses::layered(flat);
  Macroses layered = base;

  struct Step {
    const char *what; // define NAME, undefine NAME, conf NAME, reset
    const char *name;
  };
  // The steps redefine and remove file names and a document-only name, add a newer file definition
  // and reset in between.
  const std::vector<Step> steps = {
      {"define", "a"},   {"define", "d"}, {"undefine", "b"}, {"undefine", "d"}, {"define", "b"},
      {"undefine", "a"}, {"reset", ""},   {"undefine", "c"}, {"conf", "c"},     {"define", "c"},
      {"undefine", "c"}, {"reset", ""},   {"undefine", "x"}, {"define", "x"},   {"reset", ""},
  };
  auto visible = [](const Macroses &table) {
    std::vector<std::pair<std::string, std::string>> out;
    table.for_each([&](const std::string &name, const Macro &definition) {
      out.emplace_back(name, definition.value + (definition.is_spec ? " (spec)" : ""));
    });
    return out;
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step &step = steps[i];
    SCOPED_TRACE(std::to_string(i) + ": " + step.what + " " + step.name);
    for (Macroses *table : {&flat, &layered}) {
      const std::string what = step.what;
      if (what == "define") {
        table->from_spec(step.name, "file:///pkg.spec", "doc-" + std::to_string(i), r2);
      } else if (what == "undefine") {
        table->remove(step.name);
      } else if (what == "conf") {
        table->from_conf(step.name, "file:///other", "conf2-" + std::to_string(i), r1);
      } else {
        table->spec_reset();
      }
    }
    // After every step, the visible pairs, the size and each lookup must match the flat table
    // exactly.
    EXPECT_EQ(visible(layered), visible(flat));
    EXPECT_EQ(layered.size(), flat.size());
    for (const char *name : {"a", "b", "c", "d", "x"}) {
      const Macro *want = flat.find(name);
      const Macro *got = layered.find(name);
      ASSERT_EQ(got == nullptr, want == nullptr) << name;
      if (want != nullptr) {
        EXPECT_EQ(*got, *want) << name;
      }
    }
  }
  // The shared layer itself never changed: a fresh copy still sees the macro files only.
  EXPECT_EQ(visible(base), (std::vector<std::pair<std::string, std::string>>{
                               {"a", "conf-a"}, {"b", "conf-b"}, {"c", "conf-c"}}));
  // The copy and the base still compare equal on `shared` after all these changes.
  EXPECT_EQ(base.shared, layered.shared);
}

} // namespace
} // namespace quillet
