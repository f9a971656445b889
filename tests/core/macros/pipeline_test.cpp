// The macro engine inside a whole document update, and over the corpus of real spec files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "files.h"
#include "model/status/status.h"
#include "print.h"

namespace quillet {
namespace {

using testing::read_file;

Macroses file_table() {
  Macroses table = Macroses::make_default();
  table.from_conf("y", "file:///usr/lib/rpm/macros", "file", Range{{5, 0}, {5, 10}});
  return table;
}

// A redefinition of a macro-file macro must not change what the next update of the same text
// (or of a text without the redefinition) sees.
TEST(MacroPipeline, RedefiningAFileMacroIsUndoneByTheNextUpdate) {
  const std::string with_redefinition = "Name: a%{y}\n%define y doc\nVersion: %{y}\n%undefine y\n";
  Status status = Status::lsp(Profile{}, file_table());
  status.update("file:///pkg.spec", with_redefinition);
  const std::vector<Diagnostic> first = status.dynamic.diagnostics;
  const std::string first_name = status.dynamic.spec.name;
  EXPECT_EQ(first_name, "afile");

  status.update("file:///pkg.spec", with_redefinition);
  EXPECT_EQ(status.dynamic.diagnostics, first);
  EXPECT_EQ(status.dynamic.spec.name, first_name);

  status.update("file:///pkg.spec", "Name: a%{y}\n");
  EXPECT_EQ(status.dynamic.spec.name, "afile");
  ASSERT_NE(status.macros.find("y"), nullptr);
  EXPECT_FALSE(status.macros.find("y")->is_spec);
}

// Every use the grammar reports on a real spec line starts at a '%' and lies after the previous
// one; the check never fails on a whole file.
TEST(MacroPipeline, CorpusUsesAreWellFormed) {
  for (const std::filesystem::path &path : corpus::spec_files()) {
    const std::string text = read_file(path);
    SCOPED_TRACE(path.string());
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::size_t previous_end = 0;
      for (const macros::Use &use : macros::scan(0, line)) {
        ASSERT_LT(use.begin, use.end) << line;
        ASSERT_LE(use.end, line.size()) << line;
        ASSERT_EQ(line[use.begin], '%') << line;
        ASSERT_LE(previous_end, use.begin) << line;
        ASSERT_LE(use.type.range.start.character, use.type.range.end.character) << line;
        previous_end = use.end;
      }
    }
    Status status = Status::make_default();
    status.process_macros(text, 0, 0);
  }
}

} // namespace
} // namespace quillet
