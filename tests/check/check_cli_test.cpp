// quillet-check driven as a user runs it: output lines, exit codes, directory walks and fixes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corpus_files.h"
#include "quillet_version.h"
#include "run.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Every run gets a private configuration directory, so the user's own is never read or created.
class CheckCli : public ::testing::Test {
protected:
  // Takes args by value so the caller's vector is left as it was, puts the binary first as
  // argv[0], and points XDG_CONFIG_HOME at config_home. The working directory defaults to the test
  // process's own, so tests that name files in dir must pass dir.path().
  RunResult check(std::vector<std::string> args, const std::string &cwd = ".") {
    args.insert(args.begin(), QUILLET_CHECK_BIN);
    return run(args, cwd, {"XDG_CONFIG_HOME=" + config_home.path().string()});
  }
  // gtest builds a new fixture object for each TEST_F, so each test gets a fresh directory and
  // never sees configuration written by another.
  TempDir config_home;
  // Every test writes its inputs here and runs with it as the working directory, which is why
  // reported paths such as "macro.spec" are relative.
  TempDir dir;
};

// "Name:" is 5 characters and 15 spaces follow, so the value starts at 0-based column 20, the
// column the tag-alignment check asks for, and this text yields no finding.
constexpr const char *kClean = "Name:               foo\n";
// "Release:" (8) plus 12 spaces also puts the macro at 0-based column 20, reported as 2:21. The
// macro text is 18 characters long, which gives the JSON range 20..38 checked in the directory
// walk test.
constexpr const char *kMacro = "Name:               foo\n"
                               "Release:            %{undefined_macro}\n";
// The tab before "make" draws the layout finding, and the single space after "Name:" puts the
// value at column 6 instead of 20. The text has no final newline.
constexpr const char *kLayout = "Name: foo\n\tmake";

// By default a warning gives status 1 and information alone gives 0; --fail-on moves that
// threshold either way. Both the "--opt value" and "--opt=value" spellings are exercised.
TEST_F(CheckCli, ReportsFindingsWithExitStatus) {
  write_file(dir / "clean.spec", kClean);
  write_file(dir / "macro.spec", kMacro);
  write_file(dir / "layout.spec", kLayout);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines; // expected stdout, summary included
  };
  const std::vector<Case> cases = {
      {{"clean.spec"},
       0,
       {"1 file checked: 0 findings (0 errors, 0 warnings, 0 information, 0 hints)"}},
      {{"macro.spec"},
       1,
       {"macro.spec:2:21: warning: Макрос не найден: 'undefined_macro' [undefined-macro]",
        "1 file checked: 1 findings (0 errors, 1 warnings, 0 information, 0 hints)"}},
      {{"--fail-on", "error", "macro.spec"},
       0,
       {"macro.spec:2:21: warning: Макрос не найден: 'undefined_macro' [undefined-macro]",
        "1 file checked: 1 findings (0 errors, 1 warnings, 0 information, 0 hints)"}},
      {{"layout.spec"},
       0,
       {"layout.spec:1:1: information: Файл содержит некорректные отступы. Приведение к "
        "стандарту: 4 пробела, LF, без хвостов. [layout]",
        "layout.spec:1:7: information: Значение тега начинается в колонке 6, должно быть 20. "
        "[tag-alignment]",
        "1 file checked: 2 findings (0 errors, 0 warnings, 2 information, 0 hints)"}},
      {{"--fail-on=information", "layout.spec"},
       1,
       {"layout.spec:1:1: information: Файл содержит некорректные отступы. Приведение к "
        "стандарту: 4 пробела, LF, без хвостов. [layout]",
        "layout.spec:1:7: information: Значение тега начинается в колонке 6, должно быть 20. "
        "[tag-alignment]",
        "1 file checked: 2 findings (0 errors, 0 warnings, 2 information, 0 hints)"}},
  };
  // Each case runs the binary afresh on the same three files, which stay unchanged because no case
  // passes --fix.
  for (const Case &c : cases) {
    // Labels any failure inside the loop with the case's argument list.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = check(c.args, dir.path());
    // Printing stderr on failure shows the tool's own complaint when the status is wrong.
    EXPECT_EQ(r.status, c.status) << r.err;
    // Each expected line gets its newline, so the comparison is exact: a missing summary, an extra
    // line or a different order fails.
    std::string expected;
    for (const auto &line : c.lines)
      expected += line + "\n";
    EXPECT_EQ(r.out, expected);
  }
}

// Columns count characters of the line. Tag and layout ranges count UTF-16 units, macro ranges
// count code points: each must be converted once, whatever stands before the finding.
TEST_F(CheckCli, ColumnsCountCharacters) {
  struct Case {
    std::string text;
    std::string expected; // the finding's line:column and the start of its message
  };
  // Worked example for the first two cases: "Summary(" is 8 characters, the emoji 1 and "): " 3,
  // so the value starts at character 12 and is reported as column 13. The message counts UTF-16
  // units instead, 8+2+3 = 13, while é is a single unit, giving 12. For "echo 😀😀 x 😀 %{foo}",
  // 5+2+3+1+1 = 12 characters precede the macro, so its column is 13.
  const std::vector<Case> cases = {
      {"Name:               foo\nSummary(😀): bar\n",
       "2:13: information: Значение тега начинается в колонке 13"},
      {"Name:               foo\nSummary(é): bar\n",
       "2:13: information: Значение тега начинается в колонке 12"},
      {"Name:               foo\n%build\necho 😀 %{foo}\n", "3:8: warning: Макрос не найден: 'foo'"},
      {"Name:               foo\n%build\necho 😀😀 x 😀 %{foo}\n",
       "3:13: warning: Макрос не найден: 'foo'"},
      {"Name:               foo\n%build\necho é %{foo}\n", "3:8: warning: Макрос не найден: 'foo'"},
      {"Name:               foo\nURL:                😀%{bar}\n",
       "2:22: warning: Макрос не найден: 'bar'"},
      // The value's column counts UTF-16 units up to the value, code points in it.
      {"Name:               foo\nSummary(😀): %{bar}\n", "2:13: warning: Макрос не найден: 'bar'"},
      {"Name:               foo\nSummary(😀😀):  😀%{bar} %{baz}\n",
       "2:23: warning: Макрос не найден: 'baz'"},
      {"Name:               foo\n%build\n%{?x:😀}%{!?x:%define}\n",
       "3:8: error: Недостаточно аргумаентов"},
  };
  // The same file name is rewritten for every case, so each run sees only that case's text.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    write_file(dir / "wide.spec", c.text);
    const RunResult r = check({"wide.spec"}, dir.path());
    // HasSubstr rather than equality, because layout or tag findings may be printed alongside.
    // Printing r.out on failure shows all of them.
    EXPECT_THAT(r.out, HasSubstr("wide.spec:" + c.expected)) << r.out;
  }
}

// An unreadable path raises the status to 2, although the warning in the other file alone would
// give 1. The unreadable path is not counted in the summary, which reads "1 file checked".
TEST_F(CheckCli, UnreadableFileIsReportedAndOthersAreStillChecked) {
  write_file(dir / "macro.spec", kMacro);
  const RunResult r = check({"missing.spec", "macro.spec"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("missing.spec"));
  EXPECT_THAT(r.out, HasSubstr("macro.spec:2:21: warning:"));
  EXPECT_THAT(r.out, HasSubstr("1 file checked"));
}

// Each argument list is malformed in one way: no path at all, an unknown format, an unknown level,
// a zero job count or an unknown option. All must stop before any checking, so stdout stays empty.
TEST_F(CheckCli, UsageErrors) {
  for (const std::vector<std::string> &args : {std::vector<std::string>{},
                                               {"--format", "xml", "a.spec"},
                                               {"--fail-on", "fatal", "a"},
                                               {"--jobs", "0", "a"},
                                               {"--bogus", "a"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = check(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("quillet-check: "));
  }
  // --version and --help are given no path and write to stdout, so they run in the default working
  // directory.
  EXPECT_EQ(check({"--version"}).out, std::string("quillet-check ") + kVersion + "\n");
  EXPECT_THAT(check({"--help"}).out, HasSubstr("Usage: quillet-check"));
}

// Only names ending in ".spec" are checked. notes.txt and c.spec.orig hold undefined macros but
// must not appear, which the status alone could not show because a.spec already has a warning.
TEST_F(CheckCli, DirectoryWalkFindsSpecFilesInPathOrder) {
  fs::create_directories(dir / "tree/sub/deeper");
  write_file(dir / "tree/b.spec", kClean);
  write_file(dir / "tree/sub/deeper/a.spec", kMacro);
  write_file(dir / "tree/notes.txt", "%{undefined}\n");
  write_file(dir / "tree/sub/c.spec.orig", kMacro);
  // With --format json each checked file is one output line holding its "path"; two jobs must
  // still give path order.
  const RunResult r = check({"--format", "json", "-j", "2", "tree"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> paths;
  for (std::string line; std::getline(lines, line);) {
    // Every line must name a path; ASSERT_NE stops the test on a line without one.
    const auto at = line.find("\"path\":\"");
    ASSERT_NE(at, std::string::npos) << line;
    // at + 8 skips the 8 characters of "path":" with its quotes, and the length runs from there to
    // the next quote.
    paths.push_back(line.substr(at + 8, line.find('"', at + 8) - at - 8));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"tree/b.spec", "tree/sub/deeper/a.spec"}));
  EXPECT_THAT(r.out, HasSubstr("\"message\":\"Макрос не найден: 'undefined_macro'\""));
  EXPECT_THAT(r.out, HasSubstr("\"range\":{\"end\":{\"character\":38,\"line\":1},"
                               "\"start\":{\"character\":20,\"line\":1}}"));
}

// Selecting a profile from a TOML file enables a header plugin. The header check then reports at
// 1:1, --fix inserts the header, and a third run finds nothing, so the fix satisfies its own
// check.
TEST_F(CheckCli, ProfileFromConfigFileSwitchesTheHeaderCheck) {
  write_file(dir / "cfg.toml", "[profile.hdr]\nplugins = [\"velmora-header\"]\n");
  write_file(dir / "a.spec", kClean);
  const RunResult report =
      check({"--config", "cfg.toml", "--profile", "hdr", "a.spec"}, dir.path());
  EXPECT_THAT(report.out, HasSubstr("a.spec:1:1: information: Отсутствует или некорректный "
                                    "лицензионный заголовок."));
  const RunResult fix =
      check({"--config", "cfg.toml", "--profile", "hdr", "--fix", "a.spec"}, dir.path());
  EXPECT_EQ(fix.status, 0) << fix.err;
  const std::string fixed = read_file(dir / "a.spec");
  // rfind with position 0 searches only at the start, so a result of 0 means the fixed file begins
  // with these two lines.
  EXPECT_EQ(fixed.rfind("# spec file for package foo\n# rules v.1.0\n", 0), 0u);
  // The original text must follow the inserted header unchanged, because kClean has no other
  // finding to fix.
  EXPECT_TRUE(fixed.ends_with("# кодом, в этом случае лицензией является лицензия MIT).\n" +
                              std::string(kClean)));
  const RunResult again = check({"--config", "cfg.toml", "--profile", "hdr", "a.spec"}, dir.path());
  EXPECT_EQ(again.out,
            "1 file checked: 0 findings (0 errors, 0 warnings, 0 information, 0 hints)\n");
}

// The diff is taken first because it writes nothing, then the fix runs on the same file. The fix
// must replace the old header, keep the maintainer's comment lines, keep the here-document and the
// escaped trailing blank byte for byte, and reindent the rest.
TEST_F(CheckCli, FixKeepsHereDocumentsEscapedBlanksAndTheMaintainersComments) {
  write_file(dir / "cfg.toml", "[profile.hdr]\nplugins = [\"velmora-header\"]\n");
  // An older twelve-line header (no rules line, an old year), two comment lines of the
  // maintainer, an escaped trailing blank and a Makefile written by a here-document.
  const std::string old_header =
      "# spec file for package foo\n"
      "# Copyright (c) 2024 VELMORA\n"
      "# The license for this file, and modifications and additions to the\n"
      "# file, is the same license as for the pristine package\n"
      "# itself (unless the license for the pristine package is not an\n"
      "# Open Source License, in which case the license is the MIT License).\n"
      "#\n"
      "# Copyright (c) 2024 ВЕЛМОРА\n"
      "# Лицензия на этот файл, а также на изменения и дополнения к файлу,\n"
      "# является той же, что и для самого пакета (за исключением случаев,\n"
      "# когда лицензия на пакет не является лицензией с открытым исходным\n"
      "# кодом, в этом случае лицензией является лицензия MIT).\n";
  // Both lines start with "#" directly below the header, so the fix must tell them apart from
  // header lines.
  const std::string maintainer = "# NOTE: keep the flags in sync with upstream\n"
                                 "#!BuildIgnore: foo\n";
  const std::string body = "Name: foo\n%global opt --with-a\\ \n\n%build\n"
                           "  cat > Makefile <<EOF\nall:\n\t@echo hi  \nEOF\n\tmake\n";
  // Only the tag, the two-space "cat" line and the tab before "make" differ from body; every other
  // line is kept.
  const std::string fixed_body = "Name:               foo\n%global opt --with-a\\ \n\n%build\n"
                                 "    cat > Makefile <<EOF\nall:\n\t@echo hi  \nEOF\n    make\n";
  write_file(dir / "a.spec", old_header + maintainer + body);
  const std::vector<std::string> profile = {"--config", "cfg.toml", "--profile", "hdr"};
  // Prepends the profile options to a call's own arguments.
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), profile.begin(), profile.end());
    return args;
  };
  // In the unified diff, a line beginning "+" is added text and a line beginning with a space is
  // unchanged context.
  const RunResult diff = check(with({"--diff", "a.spec"}), dir.path());
  EXPECT_THAT(diff.out, HasSubstr("\n+    make\n"));
  // Each kept line must appear as context with a leading space, not as a removed and re-added
  // pair.
  for (const char *kept :
       {"\n \t@echo hi  \n", "\n # NOTE", "\n #!BuildIgnore", "\n %global opt"}) {
    EXPECT_THAT(diff.out, HasSubstr(kept)); // context lines: unchanged
  }
  const RunResult fix = check(with({"--fix", "a.spec"}), dir.path());
  EXPECT_EQ(fix.status, 0) << fix.err;
  const std::string fixed = read_file(dir / "a.spec");
  EXPECT_EQ(fixed.rfind("# spec file for package foo\n# rules v.1.0\n#\n# Copyright (c) 2026 ", 0),
            0u);
  // The maintainer's lines come straight after the header's last line, so they are neither dropped
  // nor merged into the header.
  EXPECT_TRUE(fixed.ends_with("лицензия MIT).\n" + maintainer + fixed_body)) << fixed;
  // 14 lines of new header, 2 of the maintainer and 9 of body, the blank line included; the old
  // header had 12.
  EXPECT_EQ(std::count(fixed.begin(), fixed.end(), '\n'), 14 + 2 + 9);
}

// An unknown profile is only a warning: status 0, and the exact stderr holds the message once
// although two files are checked. A missing configuration file, or one that is not valid TOML
// because the table header is never closed, is fatal with status 2.
TEST_F(CheckCli, UnknownProfileAndUnreadableConfig) {
  write_file(dir / "a.spec", kClean);
  write_file(dir / "b.spec", kClean);
  const RunResult unknown = check({"--profile", "nope", "a.spec", "b.spec"}, dir.path());
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.err, "quillet-check: profile 'nope' is not in the configuration; checking "
                         "with the empty profile\n");
  const RunResult missing = check({"--config", "missing.toml", "a.spec"}, dir.path());
  EXPECT_EQ(missing.status, 2);
  // Nothing is checked when the configuration cannot be read, so stdout is empty.
  EXPECT_EQ(missing.out, "");
  write_file(dir / "bad.toml", "[profile.x\n");
  EXPECT_EQ(check({"--config", "bad.toml", "a.spec"}, dir.path()).status, 2);
}

// The README's first command: the shipped example shows one finding of each common kind.
TEST_F(CheckCli, ShippedExampleShowsItsFindings) {
  // Runs from the source tree so the example's path is relative in the output. The exact text pins
  // both the findings and their order by line.
  const RunResult r = check({"examples/hello.spec"}, QUILLET_SOURCE_DIR);
  // Status 1 because two of the four findings are warnings.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "examples/hello.spec:1:1: information: Файл содержит некорректные отступы. Приведение "
            "к стандарту: 4 пробела, LF, без хвостов. [layout]\n"
            "examples/hello.spec:11:29: warning: Макрос не найден: 'versoin' [undefined-macro]\n"
            "examples/hello.spec:12:17: information: Значение тега начинается в колонке 16, должно "
            "быть 20. [tag-alignment]\n"
            "examples/hello.spec:35:1: warning: Макрос не найден: '_bindir' [undefined-macro]\n"
            "1 file checked: 4 findings (0 errors, 2 warnings, 2 information, 0 hints)\n");
}

// The original's non-blank lines, with all white space removed, must survive the fix in order.
bool keeps_every_line(const std::string &before, const std::string &after) {
  // Removes spaces, tabs and carriage returns from each line and drops lines left empty, so
  // reindentation, tag alignment, CRLF endings and trailing blanks do not count as changes.
  auto squash = [](const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      std::erase_if(line, [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; });
      if (!line.empty())
        out.push_back(line);
    }
    return out;
  };
  // b is walked once and j advances on each match, a greedy subsequence test. For before {A, B}
  // and after {H, A, X, B}, j ends at 2 = a.size() and the result is true; for after {B, A}, j
  // ends at 1 and the result is false. Lines the fix adds, such as a header, are allowed.
  const auto a = squash(before), b = squash(after);
  std::size_t j = 0;
  for (const auto &line : b)
    if (j < a.size() && line == a[j])
      ++j;
  return j == a.size();
}

// Five files of the shared corpus, used by the fix and diff tests.
std::vector<std::string> corpus_sample() {
  return {"CUnit.spec", "R-rlang.spec", "anaconda.spec", "kernel.spec", "snapd.spec"};
}

// The hand-written layout.spec has a CRLF line, an indented tag with a tab in its value, two blank
// lines and trailing blanks.
TEST_F(CheckCli, FixIsCompleteKeepsContentAndSettles) {
  std::vector<std::string> names = corpus_sample();
  write_file(dir / "layout.spec", "Name: foo\r\n  Version:\t1\n\n\n%build  \n\tmake   \n");
  names.push_back("layout.spec");
  // The corpus may be read-only, and --fix leaves read-only files alone.
  for (const auto &name : corpus_sample()) {
    // Only the copies are fixed, so the corpus files can be read again below as the originals.
    fs::copy_file(corpus::file(name), dir / name);
    fs::permissions(dir / name, fs::perms::owner_write, fs::perm_options::add);
  }
  ::chmod((dir / "layout.spec").c_str(), 0640);

  std::vector<std::string> args = {"--fix"};
  args.insert(args.end(), names.begin(), names.end());
  const RunResult first = check(args, dir.path());
  // Findings that --fix cannot repair may leave status 1; only status 2 fails here.
  EXPECT_NE(first.status, 2) << first.err;
  for (const auto &name : names) {
    SCOPED_TRACE(name);
    // layout.spec's original is the literal written above, because it has no corpus file.
    const std::string original =
        name == "layout.spec" ? std::string("Name: foo\r\n  Version:\t1\n\n\n%build  \n\tmake   \n")
                              : read_file(corpus::file(name));
    const std::string fixed = read_file(dir / name);
    EXPECT_TRUE(keeps_every_line(original, fixed));
    // Each file must be reported on stderr as fixed, so none was skipped by a refusal.
    EXPECT_THAT(first.err, HasSubstr("fixed " + name));
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir / "layout.spec").c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits, so the file-type bits play no part in the
  // comparison.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // CRLF becomes LF and the tag value moves to column 20. "  Version:" gets four spaces while the
  // tab inside its value stays, both blank lines stay, trailing blanks go, and the tab before make
  // becomes four spaces.
  EXPECT_EQ(read_file(dir / "layout.spec"),
            "Name:               foo\n    Version:\t1\n\n\n%build\n    make\n");

  // Contents after the first fix, used to show that a second run changes nothing.
  std::vector<std::string> snapshot;
  snapshot.reserve(names.size());
  for (const auto &name : names)
    snapshot.push_back(read_file(dir / name));
  const RunResult second = check(args, dir.path());
  // A second --fix must find nothing to fix: no file reported, no layout finding left, and every
  // byte unchanged.
  EXPECT_THAT(second.err, Not(HasSubstr("fixed ")));
  EXPECT_THAT(second.out, Not(HasSubstr("некорректные отступы")));
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(read_file(dir / names[i]), snapshot[i]) << names[i];
}

// --fix on files it must not simply replace: each refusal is reported with the file's path, the
// exit status says so, and the other files are still fixed.
TEST_F(CheckCli, FixGoesThroughLinksAndRefusesWhatItCannotKeep) {
  // A tab-indented body line and a short tag gap; fixed is the expected result.
  const std::string layout = "Name: foo\n\tmake\n";
  const std::string fixed = "Name:               foo\n    make\n";
  fs::create_directories(dir / "real");
  write_file(dir / "real/linked.spec", layout);
  // The link's relative target is resolved from the link's own directory, dir.
  fs::create_symlink("real/linked.spec", dir / "link.spec");
  write_file(dir / "hard.spec", layout);
  // The two names share one file, so its link count is 2.
  fs::create_hard_link(dir / "hard.spec", dir / "real/hard-too.spec");
  write_file(dir / "ro.spec", layout);
  ::chmod((dir / "ro.spec").c_str(), 0444);

  const RunResult r = check({"--fix", "link.spec", "hard.spec", "ro.spec"}, dir.path());
  // Status 2 comes from the two refusals, yet link.spec is still fixed.
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("fixed link.spec"));
  EXPECT_THAT(r.err, HasSubstr("quillet-check: hard.spec: has 2 hard links; not fixed"));
  EXPECT_THAT(r.err, HasSubstr("quillet-check: ro.spec: is read-only; not fixed"));
  // The fix writes through the link: link.spec stays a symbolic link, and only the file it names
  // changes.
  EXPECT_TRUE(fs::is_symlink(dir / "link.spec"));
  EXPECT_EQ(read_file(dir / "real/linked.spec"), fixed);
  // Both names of the hard-linked file still hold the old text, so the refusal touched neither.
  EXPECT_EQ(read_file(dir / "hard.spec"), layout);
  EXPECT_EQ(read_file(dir / "real/hard-too.spec"), layout);
  EXPECT_EQ(read_file(dir / "ro.spec"), layout);
}

// Two copies of the same inputs: the copy in p is patched with the --diff output and the copy in f
// is fixed in place. The trees must then match, so the diff describes exactly what --fix writes.
TEST_F(CheckCli, DiffAppliesWithPatchAndMatchesFix) {
  fs::create_directories(dir / "p");
  fs::create_directories(dir / "f");
  std::vector<std::string> names = corpus_sample();
  for (const auto &name : names) {
    fs::copy_file(corpus::file(name), dir / ("p/" + name));
    fs::copy_file(corpus::file(name), dir / ("f/" + name));
    // Only the copies in f get owner write permission, because --fix refuses read-only files.
    fs::permissions(dir / ("f/" + name), fs::perms::owner_write, fs::perm_options::add);
  }
  // No final newline, so the diff must handle a last line without one.
  write_file(dir / "p/tail.spec", "Name: foo\nVersion: 1");
  write_file(dir / "f/tail.spec", "Name: foo\nVersion: 1");
  names.push_back("tail.spec");

  std::vector<std::string> args = {"--diff"};
  args.insert(args.end(), names.begin(), names.end());
  // Runs inside p, so the diff names files by their bare names, such as tail.spec.
  const RunResult diff = check(args, dir / "p");
  ASSERT_NE(diff.status, 2) << diff.err;
  ASSERT_THAT(diff.out, HasSubstr("--- a/tail.spec\n+++ b/tail.spec\n"));
  // Nothing is written with --diff.
  EXPECT_EQ(read_file(dir / "p/tail.spec"), "Name: foo\nVersion: 1");

  write_file(dir / "patch.diff", diff.out);
  // patch -p1 strips the a/ and b/ prefixes from the headers, -s keeps it quiet, and -i reads the
  // diff from the file.
  const RunResult patched =
      run({"/usr/bin/patch", "-p1", "-s", "-i", dir / "patch.diff"}, dir / "p");
  ASSERT_EQ(patched.status, 0) << patched.out << patched.err;

  // The same file list, now with --fix in place of --diff. Its status is not checked, because only
  // the resulting files count.
  args[0] = "--fix";
  check(args, dir / "f");
  for (const auto &name : names)
    EXPECT_EQ(read_file(dir / ("p/" + name)), read_file(dir / ("f/" + name))) << name;
}

// One document with a finding of every kind the default profile can produce.
constexpr const char *kEveryKind = "Name: foo\n"
                                   "Release:            %{undefined_macro}\n"
                                   "%{!?x:%define}\n"
                                   "%{!?y:%undefine z}\n"
                                   "%build\n"
                                   "\tmake\n";

// std::getline drops each newline, and a final newline yields no empty last element: "a\nb\n"
// gives {"a", "b"}.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// The kind closing each finding line of the text format.
std::vector<std::string> kinds_of(const std::string &out) {
  std::vector<std::string> kinds;
  // Finding lines end with "]" and summary lines with ")", so only findings are kept. For "... 20.
  // [tag-alignment]" with '[' at position p, the substring starts at p+1, and its length size-p-2
  // leaves out the closing bracket.
  for (const auto &line : lines_of(out))
    if (line.ends_with("]"))
      kinds.push_back(line.substr(line.rfind('[') + 1, line.size() - line.rfind('[') - 2));
  return kinds;
}

// kEveryKind yields one finding of each kind, printed in order of position: layout and
// tag-alignment on the first line, then the second, third and fourth lines. Each case checks both
// the kinds shown and whether any shown finding reaches the threshold.
TEST_F(CheckCli, KindsSelectIgnoreAndFailOn) {
  write_file(dir / "every.spec", kEveryKind);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> kinds; // of the printed findings, in order
    int status;
  };
  // When a kind is both selected and ignored, ignore wins. license-header is a known kind but
  // produces nothing under the default profile.
  const std::vector<Case> cases = {
      {{},
       {"layout", "tag-alignment", "undefined-macro", "missing-arguments", "undefine-in-condition"},
       1},
      {{"--select", "layout,tag-alignment"}, {"layout", "tag-alignment"}, 0},
      {{"--select=undefine-in-condition", "--fail-on=hint"}, {"undefine-in-condition"}, 1},
      {{"--ignore", "undefined-macro,missing-arguments"},
       {"layout", "tag-alignment", "undefine-in-condition"},
       0},
      // An ignored error no longer fails the run.
      {{"--ignore=missing-arguments", "--fail-on", "error"},
       {"layout", "tag-alignment", "undefined-macro", "undefine-in-condition"},
       0},
      {{"--select", "undefined-macro,layout", "--ignore", "layout"}, {"undefined-macro"}, 1},
      {{"--select", "license-header"}, {}, 0},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("every.spec");
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = check(args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(kinds_of(r.out), c.kinds) << r.out;
    // The summary counts what is shown, nothing else.
    EXPECT_THAT(r.out,
                HasSubstr("1 file checked: " + std::to_string(c.kinds.size()) + " findings"));
  }
  // Each list is refused before checking: an unknown kind, an empty entry after a trailing comma,
  // undefined-macro given to --fix, and an unknown fix kind. Nothing is printed, and every.spec
  // keeps its text.
  for (std::vector<std::string> bad : {std::vector<std::string>{"--select", "typo"},
                                       {"--ignore", "layout,"},
                                       {"--fix=undefined-macro"},
                                       {"--fix=nothing"}}) {
    bad.push_back("every.spec");
    SCOPED_TRACE(::testing::PrintToString(bad));
    const RunResult r = check(bad, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir / "every.spec"), kEveryKind);
  }
}

// Statistics list kinds in the same order as the SARIF rules list below, not by count. Each count
// is right-aligned in 8 columns and followed by two spaces. tags.spec adds two tag-alignment
// findings, 3 in all, so 5 + 2 = 7 findings.
TEST_F(CheckCli, StatisticsAndJsonKinds) {
  write_file(dir / "every.spec", kEveryKind);
  write_file(dir / "tags.spec", "Name: foo\nVersion: 1\n");
  const RunResult text = check({"--statistics", "every.spec", "tags.spec"}, dir.path());
  EXPECT_THAT(text.out, HasSubstr("       1  undefined-macro\n       1  missing-arguments\n"
                                  "       1  undefine-in-condition\n       3  tag-alignment\n"
                                  "       1  layout\n2 files checked: 7 findings"));
  const RunResult json = check({"--format=json", "--statistics", "every.spec"}, dir.path());
  // With JSON on stdout, the statistics go to stderr and stdout stays parseable.
  EXPECT_THAT(json.err, HasSubstr("       1  layout\n"));
  // One file gives one line holding a single JSON object, so the whole output parses at once; its
  // "diagnostics" keep position order.
  const auto parsed = nlohmann::json::parse(json.out);
  std::vector<std::string> kinds;
  for (const auto &d : parsed["diagnostics"])
    kinds.push_back(d["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"layout", "tag-alignment", "undefined-macro",
                                             "missing-arguments", "undefine-in-condition"}));
}

// --fix alone applies every fixable kind, and a list limits it to those kinds. license-header is
// accepted but changes nothing without the header plugin's profile.
TEST_F(CheckCli, FixChoosesByKind) {
  const std::string text = "Name: foo\n\tmake\n";
  struct Case {
    std::string option;
    std::string fixed;
  };
  const std::vector<Case> cases = {
      {"--fix", "Name:               foo\n    make\n"},
      {"--fix=layout", "Name: foo\n    make\n"},
      {"--fix=tag-alignment", "Name:               foo\n\tmake\n"},
      {"--fix=layout,tag-alignment", "Name:               foo\n    make\n"},
      {"--fix=license-header", text},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option);
    write_file(dir / "a.spec", text);
    // Only the glued "--fix=kind" form is used, because each option is a single argument.
    const RunResult r = check({c.option, "a.spec"}, dir.path());
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_EQ(read_file(dir / "a.spec"), c.fixed);
  }
  // Ignored kinds are not fixed either.
  write_file(dir / "a.spec", text);
  // --ignore also removes layout from the fixes, so only the tag is aligned.
  check({"--fix", "--ignore", "layout", "a.spec"}, dir.path());
  EXPECT_EQ(read_file(dir / "a.spec"), "Name:               foo\n\tmake\n");
}

// Each spelling must give the same stdout as the plain "--select layout" run: the glued "=value"
// form, options after the path, -j with a separate or glued count, --jobs=N, and "--" before the
// path.
TEST_F(CheckCli, OptionForms) {
  write_file(dir / "every.spec", kEveryKind);
  // A name starting with "-", which can be reached only after "--".
  write_file(dir / "-odd.spec", kClean);
  const std::string expected = check({"--select", "layout", "every.spec"}, dir.path()).out;
  ASSERT_THAT(expected, HasSubstr("[layout]"));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--select=layout", "every.spec"},
        {"every.spec", "--select", "layout"},
        {"-j", "3", "--select", "layout", "every.spec"},
        {"-j3", "--select", "layout", "every.spec"},
        {"--jobs=3", "--select", "layout", "every.spec"},
        {"--select", "layout", "--", "every.spec"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = check(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
  // After "--" a name starting with "-" is a path.
  const RunResult odd = check({"--", "-odd.spec"}, dir.path());
  EXPECT_EQ(odd.status, 0) << odd.err;
  EXPECT_THAT(odd.out, HasSubstr("1 file checked"));
  // Each is refused with status 2: -j with no count, a non-numeric or partly numeric count,
  // --profile with no value at the end, a value given to --diff, standard input named twice, and
  // standard input beside a file under --fix.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"-j"},
                                               {"-jx", "a"},
                                               {"--jobs", "2x", "a"},
                                               {"a", "--profile"},
                                               {"--diff=x", "a"},
                                               {"-", "-"},
                                               {"--fix", "-", "a.spec"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunResult r = check(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("quillet-check: "));
  }
}

// Standard input: reported under --stdin-filename, fixed text on standard output.
TEST_F(CheckCli, StandardInputRoundTrip) {
  write_file(dir / "in.spec", kLayout);
  // Runs through sh so that "<" can feed a file to standard input. Because this bypasses check(),
  // XDG_CONFIG_HOME is set here again.
  auto piped = [&](const std::string &command) {
    return run({"/bin/sh", "-c", command}, dir.path(),
               {"XDG_CONFIG_HOME=" + config_home.path().string()});
  };
  const std::string bin = QUILLET_CHECK_BIN;
  // With --stdin-filename the findings carry the given path; without it they are reported under
  // "<stdin>".
  const RunResult report = piped(bin + " --stdin-filename pkg/foo.spec - < in.spec");
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_THAT(report.out, HasSubstr("pkg/foo.spec:1:7: information: "));
  EXPECT_THAT(piped(bin + " - < in.spec").out, HasSubstr("<stdin>:1:7: information: "));

  // With --fix and "-", the fixed text goes to stdout and the summary to stderr, while the file
  // fed in is left as it was.
  const RunResult fixed = piped(bin + " --fix - < in.spec");
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_EQ(fixed.out, "Name:               foo\n    make\n");
  EXPECT_THAT(fixed.err, HasSubstr("0 findings"));
  EXPECT_EQ(read_file(dir / "in.spec"), kLayout);
  // Fixing twice changes nothing more; a clean text comes back unchanged.
  write_file(dir / "fixed.spec", fixed.out);
  // Feeding the fixed output back gives the same text, so one pass reaches a fixed point.
  EXPECT_EQ(piped(bin + " --fix - < fixed.spec").out, fixed.out);

  // The diff headers use the --stdin-filename name, so patch run in dir applies it to in.spec,
  // which must then equal the --fix output.
  const RunResult diff = piped(bin + " --diff --stdin-filename in.spec - < in.spec");
  EXPECT_THAT(diff.out, HasSubstr("--- a/in.spec\n+++ b/in.spec\n"));
  write_file(dir / "in.diff", diff.out);
  ASSERT_EQ(run({"/usr/bin/patch", "-p1", "-s", "-i", dir / "in.diff"}, dir.path()).status, 0);
  EXPECT_EQ(read_file(dir / "in.spec"), fixed.out);
}

// Reports come out in path order, whatever order the jobs finish in.
TEST_F(CheckCli, StreamingKeepsPathOrderUnderManyJobs) {
  // 60 files f00..f59 go under eight jobs. The nine large ones (0, 7, ..., 56) each carry 20,000
  // undefined macros plus the Name line.
  fs::create_directories(dir / "tree");
  std::string big = "Name: big\n";
  for (int i = 0; i < 20000; ++i)
    big += "Requires: %{dep" + std::to_string(i) + "}\n";
  std::vector<std::string> expected;
  for (int i = 0; i < 60; ++i) {
    char name[32];
    // %02d pads to two digits so the names sort as the numbers do: f07 before f10.
    std::snprintf(name, sizeof name, "f%02d.spec", i);
    // Every seventh file is large, the others tiny: later small files finish first.
    write_file(dir / ("tree/" + std::string(name)), i % 7 == 0 ? big : "Name: x\n");
    expected.push_back("tree/" + std::string(name));
  }
  const RunResult r = check({"--format", "json", "--jobs", "8", "tree"}, dir.path());
  // Status 1 comes from the undefined-macro warnings in the large files.
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> order;
  // Each file gets one JSON line, clean ones included, because the list must hold all 60 paths.
  for (const auto &line : lines_of(r.out))
    order.push_back(nlohmann::json::parse(line)["path"]);
  EXPECT_EQ(order, expected);
  // Standard error is no terminal here: no progress line.
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

// Inputs that would block or never end are refused with a message.
TEST_F(CheckCli, DevicesFifosAndEndlessFilesAreRefused) {
  // A FIFO with no writer would block the reader.
  ASSERT_EQ(::mkfifo((dir / "fifo.spec").c_str(), 0600), 0);
  write_file(dir / "a.spec", kClean);
  // timeout stops the tool after 20 seconds and exits with status 124, so a hang shows up as a
  // wrong status rather than a test that never ends.
  auto timed = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/timeout", "20", QUILLET_CHECK_BIN});
    return run(args, dir.path(), {"XDG_CONFIG_HOME=" + config_home.path().string()});
  };
  // /dev/zero never ends. It is refused with status 2, yet it is counted with a.spec in "2 files
  // checked".
  const RunResult zero = timed({"/dev/zero", "a.spec"});
  EXPECT_EQ(zero.status, 2);
  EXPECT_THAT(zero.err, HasSubstr("/dev/zero: cannot read: not a regular file"));
  EXPECT_THAT(zero.out, HasSubstr("2 files checked"));
  const RunResult fifo = timed({"fifo.spec"});
  EXPECT_EQ(fifo.status, 2);
  EXPECT_THAT(fifo.err, HasSubstr("fifo.spec: cannot read: not a regular file"));
  // A FIFO inside a walked tree is no spec file at all.
  const RunResult tree = timed({"."});
  EXPECT_EQ(tree.status, 0) << tree.err;
  EXPECT_THAT(tree.out, HasSubstr("1 file checked"));
  // The same refusal applies to a configuration file, with its own message.
  for (const std::string config : {"/dev/zero", "fifo.spec"}) {
    const RunResult r = timed({"--config", config, "a.spec"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("cannot read configuration '" + config + "': not a regular file"));
  }
  // A regular file past the size limit is refused without reading it.
  {
    // Seeking to 65 << 20 = 68,157,440 bytes and writing one newline gives a file just over 65 MiB
    // without writing the bytes before it.
    std::ofstream sparse(dir / "huge.spec", std::ios::binary);
    sparse.seekp((std::streamoff{65} << 20));
    sparse << '\n';
  }
  const RunResult huge = timed({"huge.spec"});
  EXPECT_EQ(huge.status, 2);
  EXPECT_THAT(huge.err, HasSubstr("huge.spec: cannot read: larger than 64 MiB"));
}

// Links in a walked tree are followed only when they stay inside it. inside.spec reaches
// real.spec, while the file link and the directory link to secret are not followed.
TEST_F(CheckCli, WalkDoesNotFollowLinksOutOfTheTree) {
  fs::create_directories(dir / "tree/sub");
  fs::create_directories(dir / "secret");
  write_file(dir / "secret/netrc", "Name: leaked\nmachine example password hunter2\n");
  write_file(dir / "tree/sub/real.spec", kMacro);
  fs::create_symlink("../../secret/netrc", dir / "tree/sub/leak.spec");
  fs::create_symlink("real.spec", dir / "tree/sub/inside.spec");
  fs::create_symlink(dir / "secret", dir / "tree/dirlink");

  // --diff prints file contents as context, so the outside file's text must not appear in it.
  const RunResult walk = check({"--diff", "tree"}, dir.path());
  EXPECT_THAT(walk.out, Not(HasSubstr("hunter2")));
  EXPECT_THAT(walk.err, HasSubstr("tree/sub/leak.spec: symbolic link to a file outside tree; "
                                  "not followed"));
  // Only the two files inside the tree are reported, in path order; nothing reached through
  // dirlink is listed.
  const RunResult report = check({"--format=json", "tree"}, dir.path());
  std::vector<std::string> paths;
  for (const auto &line : lines_of(report.out))
    paths.push_back(nlohmann::json::parse(line)["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"tree/sub/inside.spec", "tree/sub/real.spec"}));
  // A --fix walk must leave the outside file untouched.
  check({"--fix", "tree"}, dir.path());
  EXPECT_EQ(read_file(dir / "secret/netrc"), "Name: leaked\nmachine example password hunter2\n");

  // Named on the command line, a link is the user's choice and is followed.
  const RunResult named = check({"tree/sub/leak.spec"}, dir.path());
  // Named directly, the link is read and checked, and its findings are reported under the link's
  // path.
  EXPECT_NE(named.status, 2) << named.err;
  EXPECT_THAT(named.out, HasSubstr("tree/sub/leak.spec:"));
}

// The macro path is read in order and stops at the first missing entry. one.macros is loaded,
// "gone" fails and three.macros is skipped; the message counts that one skipped entry.
TEST_F(CheckCli, MissingProfilePathIsReported) {
  write_file(dir / "one.macros", "%one 1\n");
  write_file(dir / "three.macros", "%three 3\n");
  write_file(dir / "cfg.toml", "[profile.p.macros]\npath = [\"one.macros\", \"gone\", "
                               "\"three.macros\"]\n");
  write_file(dir / "a.spec", "Name:               foo\nRelease:            %{one}%{three}\n");
  const RunResult r = check({"--config", "cfg.toml", "--profile", "p", "a.spec"}, dir.path());
  EXPECT_THAT(r.err, HasSubstr("quillet-check: profile 'p': macro path 'gone': No such file or "
                               "directory; the 1 entry after it is not read\n"));
  // %{three} is still undefined and is reported, while %{one} came from the first file and is not.
  EXPECT_THAT(r.out, HasSubstr("'three'"));
  EXPECT_THAT(r.out, Not(HasSubstr("'one'")));
}

// The required properties and value ranges of the SARIF 2.1.0 schema, for the parts this log
// uses: sarifLog, run, tool, toolComponent, reportingDescriptor, result, message, location,
// physicalLocation, artifactLocation, region.
void expect_valid_sarif(const nlohmann::json &log) {
  // An ASSERT_* inside this void helper returns only from the helper, so the caller's later checks
  // still run after it fails.
  ASSERT_TRUE(log.is_object());
  EXPECT_EQ(log.value("version", ""), "2.1.0");
  ASSERT_TRUE(log.contains("runs") && log["runs"].is_array());
  // This log holds exactly one run.
  ASSERT_EQ(log["runs"].size(), 1u);
  const auto &run = log["runs"][0];
  ASSERT_TRUE(run.contains("tool") && run["tool"].contains("driver"));
  const auto &driver = run["tool"]["driver"];
  ASSERT_TRUE(driver.contains("name") && driver["name"].is_string());
  // Rule ids are collected in order so that each result's ruleIndex can be looked up below.
  const auto &rules = driver["rules"];
  std::vector<std::string> ids;
  for (const auto &rule : rules) {
    ASSERT_TRUE(rule.contains("id") && rule["id"].is_string());
    ids.push_back(rule["id"]);
    EXPECT_TRUE(rule["shortDescription"]["text"].is_string());
    const std::string level = rule["defaultConfiguration"]["level"];
    EXPECT_THAT((std::vector<std::string>{"none", "note", "warning", "error"}),
                ::testing::Contains(level));
  }
  // All six rules are listed in this fixed order, license-header included, even under the default
  // profile.
  EXPECT_EQ(ids, (std::vector<std::string>{"undefined-macro", "missing-arguments",
                                           "undefine-in-condition", "tag-alignment", "layout",
                                           "license-header"}));
  // The log must state how its columns are counted, as one of the two units the schema allows.
  EXPECT_THAT((std::vector<std::string>{"utf16CodeUnits", "unicodeCodePoints"}),
              ::testing::Contains(run.value("columnKind", "")));
  ASSERT_TRUE(run["results"].is_array());
  for (const auto &result : run["results"]) {
    ASSERT_TRUE(result.contains("message") && result["message"]["text"].is_string());
    const std::string level = result["level"];
    EXPECT_THAT((std::vector<std::string>{"none", "note", "warning", "error"}),
                ::testing::Contains(level));
    // ruleIndex points into the rules array and must name the same rule as ruleId.
    const int index = result["ruleIndex"];
    ASSERT_GE(index, 0);
    ASSERT_LT(static_cast<std::size_t>(index), ids.size());
    EXPECT_EQ(result["ruleId"], ids[static_cast<std::size_t>(index)]);
    ASSERT_EQ(result["locations"].size(), 1u);
    const auto &physical = result["locations"][0]["physicalLocation"];
    const std::string uri = physical["artifactLocation"]["uri"];
    // The URI must carry none of these characters unencoded: space, quote, angle brackets,
    // backslash, caret, backtick, braces and bar.
    EXPECT_EQ(uri.find_first_of(" \"<>\\^`{|}"), std::string::npos) << uri;
    const auto &region = physical["region"];
    // Region numbers are 1-based, so each one present must be at least 1.
    for (const char *key : {"startLine", "startColumn", "endLine", "endColumn"}) {
      if (region.contains(key)) {
        EXPECT_GE(region[key].get<long long>(), 1) << key;
      }
    }
  }
}

TEST_F(CheckCli, SarifValidatesAgainstTheSchema) {
  write_file(dir / "every.spec", kEveryKind);
  // The space in the name tests URI encoding, and the emoji before the macro tests column
  // counting.
  write_file(dir / "with space.spec", "Name:               foo\n%build\necho 😀 %{foo}\n");
  write_file(dir / "clean.spec", kClean);
  const RunResult r =
      check({"--format", "sarif", "--jobs", "3", "every.spec", "with space.spec", "clean.spec"},
            dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  // In SARIF mode the summary goes to stderr. 5 findings from every.spec and 1 from "with
  // space.spec" make 6.
  EXPECT_THAT(r.err, HasSubstr("3 files checked: 6 findings"));
  const auto log = nlohmann::json::parse(r.out);
  expect_valid_sarif(log);
  const auto &results = log["runs"][0]["results"];
  ASSERT_EQ(results.size(), 6u);
  // Results follow argument order, so the last of the six is the macro in "with space.spec".
  const auto &macro = results[5];
  EXPECT_EQ(macro["ruleId"], "undefined-macro");
  EXPECT_EQ(macro["level"], "warning");
  const auto &location = macro["locations"][0]["physicalLocation"];
  // The space is percent-encoded as %20.
  EXPECT_EQ(location["artifactLocation"]["uri"], "with%20space.spec");
  // "echo " (5), the emoji (1) and a space put %{foo} at column 8, and its 6 characters end at the
  // exclusive column 14. These columns are 1-based, unlike the 0-based JSON ranges.
  EXPECT_EQ(location["region"],
            nlohmann::json::parse(R"({"startLine":3,"startColumn":8,"endLine":3,"endColumn":14})"));

  // Nothing found is still a valid log, with no results.
  const RunResult empty = check({"--format=sarif", "clean.spec"}, dir.path());
  EXPECT_EQ(empty.status, 0);
  const auto none = nlohmann::json::parse(empty.out);
  expect_valid_sarif(none);
  // A clean file still gives a run, with an empty results array.
  EXPECT_TRUE(none["runs"][0]["results"].empty());

  // The SARIF SDK's validator, when the set-up installed it.
  const std::string validator = QUILLET_SARIF_MULTITOOL;
  // QUILLET_SARIF_MULTITOOL is empty when no validator was found, and the test then passes on the
  // rules checked above.
  if (validator.empty() || !fs::exists(validator)) {
    GTEST_LOG_(INFO) << "Sarif.Multitool not installed; checked the schema's rules only";
    return;
  }
  for (const RunResult *output : {&r, &empty}) {
    write_file(dir / "log.sarif", output->out);
    const RunResult validated = run({validator, "validate", dir / "log.sarif"}, dir.path());
    EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
    // The validator reports "1 files scanned" for each single log it checks.
    EXPECT_THAT(validated.out, HasSubstr("1 files scanned"));
    EXPECT_THAT(validated.out, Not(HasSubstr(": error "))) << validated.out;
  }
  // The validator does find faults: a result without a message is refused.
  write_file(dir / "bad.sarif", R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"x"}},)"
                                R"("results":[{"message":{}}]}]})");
  // A result whose message has no text must be reported as an error, which shows that the logs
  // above were really checked.
  EXPECT_THAT(run({validator, "validate", dir / "bad.sarif"}, dir.path()).out,
              HasSubstr(": error "));
}

// Each finding becomes a workflow command "::level file=…,line=…,col=…,title=kind::message", and
// information maps to notice. In messages "%" is written %25; in the file property "," becomes %2C
// and "%" becomes %25. So "%define" and "odd,name%.spec" come out as shown.
TEST_F(CheckCli, GithubWorkflowCommands) {
  write_file(dir / "every.spec", kEveryKind);
  write_file(dir / "odd,name%.spec", "Name:               foo\nRelease:            %{bad}\n");
  const RunResult r = check({"--format", "github", "every.spec", "odd,name%.spec"}, dir.path());
  // Status 1 from the warnings and the missing-arguments error.
  EXPECT_EQ(r.status, 1) << r.err;
  // Each expected line is one literal split in two.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{
                "::notice file=every.spec,line=1,col=1,title=layout::Файл содержит некорректные "
                "отступы. Приведение к стандарту: 4 пробела, LF, без хвостов.",
                "::notice file=every.spec,line=1,col=7,title=tag-alignment::Значение тега "
                "начинается в колонке 6, должно быть 20.",
                "::warning file=every.spec,line=2,col=21,title=undefined-macro::Макрос не найден: "
                "'undefined_macro'",
                "::error file=every.spec,line=3,col=1,title=missing-arguments::Недостаточно "
                "аргумаентов в макросе: '%25define'",
                "::notice file=every.spec,line=4,col=1,title=undefine-in-condition::Проверка "
                "выполнения %25undefine z пока не реализована",
                "::warning file=odd%2Cname%25.spec,line=2,col=21,title=undefined-macro::Макрос не "
                "найден: 'bad'",
            }));
  // NOLINTEND(bugprone-suspicious-missing-comma)
  EXPECT_THAT(r.err, HasSubstr("2 files checked: 6 findings"));
}

} // namespace
} // namespace quillet::testing
