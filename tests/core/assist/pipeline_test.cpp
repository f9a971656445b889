// Hover, completion and definition over documents analysed by the real update pipeline, with
// macros from the document itself and from a macro file read by the loader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "assist/assist.h"
#include "load/macro.h"
#include "util/uri.h"

namespace quillet {
namespace {

// The percent-encoded space stays in the path that the hover shows.
constexpr const char *doc = "file:///home/builder/my%20pkg.spec";

constexpr const char *document = "Name: quillet\n"
                                 "Version: 1.2\n"
                                 "%define commit `abc`{x}\n"
                                 "Source0: %{name}-%{version}.tar.gz\n"
                                 "%global tarball %{SOURCE0}\n"
                                 "\n"
                                 "%prep\n"
                                 "ls %{_quillet_bin} %{commit}\n";

/// A macro file in a fresh directory whose name needs percent-encoding in a URI.
class AssistPipeline : public testing::Test {
protected:
  // The directory name holds spaces, the process id and the test name, so each test gets its own
  // directory and the file URI needs percent-encoding. The macro file defines _quillet_root on its
  // first line and _quillet_bin on its third.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quillet assist " + std::to_string(::getpid()) + " " +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = dir_ / "macros.quillet";
    std::ofstream(path_) << "%_quillet_root /opt/quillet\n\n%_quillet_bin %{_quillet_root}/bin\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A false result from loader::read is expected here. Running update on the document adds its own
  // definitions to the table loaded from the file.
  Status analysed() const {
    Macroses table = Macroses::make_default();
    EXPECT_FALSE(loader::read(path_, table));
    Status status = Status::lsp(Profile{}, std::move(table));
    status.update(doc, document);
    return status;
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

TEST_F(AssistPipeline, HoverShowsValueFileAndLine) {
  const Status status = analysed();
  const std::string file_path = uri::path_of(uri::from_path(path_));
  EXPECT_NE(file_path.find("quillet%20assist%20"), std::string::npos) << file_path;
  struct Case {
    Position position;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{3, 25},
       "🧩 **Макрос** `%{version}`\n\n---\n\n**Значение:** `1.2`\n\n**Файл:** "
       "`/home/builder/my%20pkg.spec` (строка `2`)\n"},
      {{4, 20},
       "🧩 **Макрос** `%{SOURCE0}`\n\n---\n\n**Значение:** "
       "`quillet-1.2.tar.gz`\n\n**Файл:** "
       "`/home/builder/my%20pkg.spec` (строка `4`)\n"},
      {{7, 10},
       "🧩 **Макрос** `%{_quillet_bin}`\n\n---\n\n**Значение:** "
       "`%\\{_quillet_root\\}/bin`\n\n"
       "**Файл:** `" +
           file_path + "` (строка `3`)\n"},
      // A %define body runs to the end of its statement, line feed included.
      {{7, 27},
       "🧩 **Макрос** `%{commit}`\n\n---\n\n**Значение:** "
       "`\\`abc\\`\\{x\\}\n`\n\n**Файл:** "
       "`/home/builder/my%20pkg.spec` (строка `3`)\n"},
      {{6, 2}, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.line << ':' << c.position.character);
    const std::optional<std::string> text = hover(status, c.position);
    if (c.expected) {
      EXPECT_EQ(text, c.expected);
    } else {
      // The case on %prep compares only the opening of the keyword text, leaving the rest to the
      // catalogue entry.
      ASSERT_TRUE(text.has_value());
      EXPECT_TRUE(text->starts_with("📘 🏷️ **`%prep` — ")) << *text;
    }
  }
}

TEST_F(AssistPipeline, DefinitionLeadsIntoTheDocumentOrTheFile) {
  const Status status = analysed();
  const Macro *name = status.macros.find("name");
  const Macro *commit = status.macros.find("commit");
  const Macro *bin = status.macros.find("_quillet_bin");
  ASSERT_TRUE(name && commit && bin);
  EXPECT_EQ(name->range, (Range{{0, 6}, {0, 13}}));
  EXPECT_EQ(commit->range.start.line, 2U);
  EXPECT_EQ(bin->range.start.line, 2U);
  EXPECT_EQ(bin->uri, uri::from_path(path_));

  EXPECT_EQ(definition(status, 0), std::nullopt);
  EXPECT_EQ(definition(status, 2), std::optional<Location>(Location{doc, commit->range}));
  EXPECT_EQ(definition(status, 3), std::optional<Location>(Location{doc, name->range}));
  EXPECT_EQ(definition(status, 7), std::optional<Location>(Location{bin->uri, bin->range}));
  EXPECT_EQ(definition(status, 8), std::nullopt);
}

TEST_F(AssistPipeline, CompletionListsFileAndDocumentMacrosInNameOrder) {
  const Status status = analysed();
  const auto items = completion(status);
  std::vector<std::string> macros;
  for (const CompletionItem &item : items) {
    if (item.kind == 6) {
      macros.emplace_back(item.label);
    }
  }
  // Macros come first in byte order, uppercase before '_' before lowercase; the 79 catalogue
  // entries follow, starting with %define.
  const std::vector<std::string> expected = {"S:0",    "SOURCE0", "_quillet_bin", "_quillet_root",
                                             "commit", "name",    "tarball",      "version"};
  EXPECT_EQ(macros, expected);
  ASSERT_EQ(items.size(), expected.size() + 79);
  EXPECT_EQ(items[expected.size()].label, "%define");
}

} // namespace
} // namespace quillet
