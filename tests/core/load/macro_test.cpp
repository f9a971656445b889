/*
 * These tests cover the code that turns macro files into a `Macroses` table. That includes the
 * line-by-line `DefinitionReader` with its `name` and `strip` helpers, `load` walking a list of
 * paths, the file helpers (`find`, `quoted`, `utf8_prefix`, `to_uri`) and profile loading. The
 * `MacroLoad` fixture gives each test a temporary directory and a default table. Its `load_paths`
 * puts the paths into a `Macros` config, loads them into that one table and hands back the result
 * with the captured error text. Because the table is a fixture member, several `load_paths` calls
 * in one test all load into the same table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "descriptors.h"
#include "file/find.h"
#include "file/read.h"
#include "files.h"
#include "load/macro.h"
#include "profile/profile.h"
#include "util/path.h"
#include "util/utf8.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using loader::Definition;
using testing::open_descriptors;
using testing::TempDir;

} // namespace
namespace loader {
// gtest finds this printer by argument-dependent lookup, so it must sit in `Definition`'s own
// namespace. On a mismatch it prints name, body and range as {name, body,
// (line,char)-(line,char)}.
void PrintTo(const Definition &d, std::ostream *os) {
  *os << "{" << ::testing::PrintToString(d.name) << ", " << ::testing::PrintToString(d.body)
      << ", (" << d.range.start.line << "," << d.range.start.character << ")-(" << d.range.end.line
      << "," << d.range.end.character << ")}";
}
} // namespace loader
namespace {

// The four numbers are start line, start character, end line and end character. In the expected
// definitions below, the end line is the definition's last line, but the end character is always
// the name's byte length. For example, "%baz\\\n  qux" ends at (1,4) because the name "baz\\" is 4
// bytes.
Range span(std::uint32_t l1, std::uint32_t c1, std::uint32_t l2, std::uint32_t c2) {
  return Range{{l1, c1}, {l2, c2}};
}

// Splits the text at line feeds and feeds each line, without its line feed, to one reader, in
// order. Only the lines that complete a definition yield one, so an open brace or continuation
// still pending at the end yields nothing.
std::vector<Definition> definitions_of(std::string_view text) {
  loader::DefinitionReader reader;
  std::vector<Definition> out;
  std::size_t start = 0;
  // Using <= lets a start equal to the size through, so a last line without a line feed is still
  // fed.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Stops on the empty piece after a final line feed. With "%x 1\n", the first line is "%x 1"
    // and start becomes 5, the size; the next find gives npos with an empty line, so the reader
    // sees one line, not two.
    if (end == std::string_view::npos && line.empty())
      break;
    if (auto d = reader.feed(line))
      out.push_back(std::move(*d));
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return out;
}

TEST(MacroFileReader, DefinitionsOfSmallFiles) {
  struct Case {
    const char *label;
    std::string_view text;
    std::vector<Definition> expected;
  };
  // Worked cases. The name is cut before the last '(', so "a(b(c)" gives "a(b". Leading '%' signs
  // are dropped. A tab in the body becomes four spaces. Continued and braced bodies keep their
  // inner line feeds and backslashes. A '}' at depth 0 leaves the depth at zero, so the next "{"
  // still opens normally. Braces are counted even after a '#' inside a body.
  const Case cases[] = {
      {"name, tab, body", "%_prefix\t/usr\n", {{"_prefix", "/usr", span(0, 0, 0, 7)}}},
      {"parameters cut at the last paren",
       "%foo(a:b) value\n",
       {{"foo", "value", span(0, 0, 0, 3)}}},
      {"nested parens keep the part before the last",
       "%a(b(c) v\n",
       {{"a(b", "v", span(0, 0, 0, 3)}}},
      {"several percent signs", "%%bar x\n", {{"bar", "x", span(0, 0, 0, 3)}}},
      {"name glued to a continuation", "%baz\\\n  qux\n", {{"baz\\", "qux", span(0, 0, 1, 4)}}},
      {"continuation keeps the backslash and line feed",
       "%a one \\\n  two\n",
       {{"a", "one \\\n  two", span(0, 0, 1, 1)}}},
      {"braces span lines and swallow comment lines",
       "%b {\n# inside\n  x\n}\n",
       {{"b", "{\n# inside\n  x\n}", span(0, 0, 3, 1)}}},
      {"comment between continuation lines is ignored",
       "%c 1 \\\n# note\n 2\n",
       {{"c", "1 \\\n 2", span(0, 0, 2, 1)}}},
      {"tabs widened in the body", "%t a\tb\n\tc\\\n", {{"t", "a    b", span(0, 0, 0, 1)}}},
      {"comments and blank lines count as lines",
       "# c\n\n%x 1\n\n%y 2\n",
       {{"x", "1", span(2, 0, 2, 1)}, {"y", "2", span(4, 0, 4, 1)}}},
      {"unfinished brace at end of file is dropped",
       "%ok 1\n%open {\n a\n",
       {{"ok", "1", span(0, 0, 0, 2)}}},
      {"unfinished continuation at end of file is dropped",
       "%ok 1\n%more \\\n",
       {{"ok", "1", span(0, 0, 0, 2)}}},
      {"closing brace never goes below zero",
       "%z }}\n%w {\n}\n",
       {{"z", "}}", span(0, 0, 0, 1)}, {"w", "{\n}", span(1, 0, 2, 1)}}},
      {"braces counted inside a definition's comment text",
       "%q {#}\n%r 1\n",
       {{"q", "{#}", span(0, 0, 0, 1)}, {"r", "1", span(1, 0, 1, 1)}}},
      {"only a name: later lines are the body", "%n\\\n\tv\n", {{"n\\", "v", span(0, 0, 1, 2)}}},
      {"name length counted in bytes", "%имя x\n", {{"имя", "x", span(0, 0, 0, 6)}}},
      {"blank-only lines outside a definition are blank",
       "  \t \n%a 1\n   \n%b 2\n",
       {{"a", "1", span(1, 0, 1, 1)}, {"b", "2", span(3, 0, 3, 1)}}},
      {"definition with an empty name never enters",
       "%\n%(x) y\n%ok v\n",
       {{"ok", "v", span(2, 0, 2, 2)}}},
      {"blank line ends a continued definition",
       "%a 1\\\n\n%b 2\n",
       {{"a", "1\\\n", span(0, 0, 1, 1)}, {"b", "2", span(2, 0, 2, 1)}}},
      {"indented comment at depth 0", "   # x {\n%a 1\n", {{"a", "1", span(1, 0, 1, 1)}}},
  };
  for (const Case &c : cases) {
    // Every case shares one expectation, so the label is what tells a failing case apart.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(definitions_of(c.text), c.expected);
  }
}

TEST(MacroFileReader, NameAndStrip) {
  struct Case {
    std::string_view text, name, body;
  };
  const Case cases[] = {
      {"%_prefix\t/usr", "_prefix", "/usr"},
      {"% spaced value", "spaced", "spaced value"},
      {"%foo(x)(y) z", "foo(x)", "z"},
      {"%a\r\n b", "a", "b"},
      {"", "", ""},
      {"%%%", "", ""},
      {"%u\u00a0v", "u", ""}, // the name ends at any blank, the body only after an ASCII one
      // A byte that starts no well-formed sequence stands alone.
      {"%n\xe0 v", "n\xe0", "v"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(loader::name(c.text), c.name);
    EXPECT_EQ(loader::strip(c.text), c.body);
  }
}

class MacroLoad : public ::testing::Test {
protected:
  /// Loads `paths` into a fresh table and returns (result, stderr text).
  std::pair<bool, std::string> load_paths(const std::vector<std::string> &paths) {
    // The error stream is captured per call. The table is not reset here, so the definitions of
    // earlier calls in the same test are still in it.
    std::ostringstream err;
    Macros macros;
    // Only the path list is set; every other field of `Macros` keeps its default.
    macros.path = paths;
    const bool ok = load(macros, table, err);
    return {ok, err.str()};
  }

  // Keys come out in the map's order, which is bytewise ascending, so the expected vectors are
  // written sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto &entry : table.macros)
      out.push_back(entry.first);
    return out;
  }

  TempDir dir;
  Macroses table = Macroses::make_default();
};

TEST_F(MacroLoad, ReadsLineEndingsAndGivesCanonicalUri) {
  // Mixes CRLF line ends, a CRLF continuation and a final lone CR. The directory name holds a
  // space and the file name holds '#', to exercise percent-encoding in the URI.
  dir.write("real dir/m#1", "%a 1\r\n%b 2 \\\r\n  3\r\n%c 4\r");
  fs::create_directory_symlink(dir.path() / "real dir", dir.path() / "link");
  // The path goes through a symlinked directory, so the URI below must show the resolved "real
  // dir", not "link".
  const auto [ok, err] = load_paths({(dir.path() / "link" / "m#1").string()});
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "");
  ASSERT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  const Macro &b = table.macros.at("b");
  EXPECT_EQ(b.value, "2 \\\n  3");
  EXPECT_EQ(b.range, span(1, 0, 2, 1));
  EXPECT_FALSE(b.is_spec);
  const std::string canonical = fs::canonical(dir.path()).string();
  // In the URI, the space is written as %20 and '#' as %23.
  EXPECT_EQ(b.uri, "file://" + canonical + "/real%20dir/m%231");
  EXPECT_EQ(table.macros.at("c").value, "4\r") << "a carriage return without a line feed stays";
}

TEST_F(MacroLoad, StopsAtMissingEntrySilently) {
  dir.write("one", "%one 1\n");
  dir.write("three", "%three 3\n");
  // A missing path ends the load. The result is false and nothing is reported, "three" after it is
  // never read, and "one" read before it stays.
  const auto [ok, err] =
      load_paths({(dir.path() / "one").string(), (dir.path() / "missing").string(),
                  (dir.path() / "three").string()});
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"one"}));
}

TEST_F(MacroLoad, TreeWalkReadsEveryFileOnceWithoutFollowingInnerLinks) {
  dir.write("tree/top", "%top 1\n");
  dir.write("tree/sub/deep/bottom", "%bottom 1\n");
  dir.write("outside/hidden", "%hidden 1\n");
  // The three links inside the tree point outside it, at a file outside it and back at the tree
  // itself. None of them is followed, so "hidden" comes only from its explicit path and the loop
  // ends nothing.
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree" / "dirlink");
  fs::create_symlink(dir.path() / "outside" / "hidden", dir.path() / "tree" / "filelink");
  fs::create_directory_symlink(dir.path() / "tree", dir.path() / "tree" / "sub" / "loop");
  const std::string tree = (dir.path() / "tree").string();
  const std::string top = (dir.path() / "tree" / "top").string();
  // The tree, a file already inside it and the tree again, so each file must still be read just
  // once for the load to report nothing.
  const auto [ok, err] =
      load_paths({tree, top, tree, (dir.path() / "outside" / "hidden").string()});
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"bottom", "hidden", "top"}));
}

TEST_F(MacroLoad, SeenComparesPathText) {
  dir.write("f", "%x 1\n");
  const auto [ok, err] =
      load_paths({(dir.path() / "f").string(), (dir.path() / "." / "f").string()});
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"x"}));
}

TEST_F(MacroLoad, BadFilesKeepEarlierDefinitionsAndReportOneLine) {
  // Byte 0xE9 alone is not UTF-8. Definition a, before the bad line, is kept, while b and c, from
  // the bad line on, are lost, and the load still returns true with one read-error line.
  const fs::path latin1 = dir.write("latin1", "%a 1\n%b caf\xe9\n%c 3\n");
  const auto [ok, err] = load_paths({latin1.string()});
  EXPECT_TRUE(ok);
  EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(err, "Ошибка чтения \"" + latin1.string() + "\": " +
                     std::make_error_code(std::errc::illegal_byte_sequence).message() + "\n");

  std::string binary = "%bin 1\n";
  // Since 7 and 256 share no factor, i*7%256 runs through all 256 byte values every 256 steps, so
  // malformed UTF-8 appears right after the good first line.
  for (int i = 0; i < 100000; ++i)
    binary += static_cast<char>(i * 7 % 256);
  const fs::path bin = dir.write("binary", binary);
  const auto [ok2, err2] = load_paths({bin.string()});
  EXPECT_TRUE(ok2);
  // The table still holds "a" from the first load, and "bin" from the line before the binary bytes
  // is added to it.
  EXPECT_TRUE(table.find("bin") != nullptr);
  EXPECT_EQ(err2.rfind("Ошибка чтения \"", 0), 0u) << err2;
}

TEST_F(MacroLoad, MultiByteCharacterAcrossBufferBoundaryIsFine) {
  std::string text = "%long ";
  // "%long " is 6 bytes and 8192-6-1 = 8185 'x' follow, making 8191 bytes. The two-byte letter's
  // first byte is therefore the last byte of the first 8192 and its second byte starts the next
  // read.
  text += std::string(8192 - text.size() - 1, 'x');
  text += "\xd0\xb9 end\n%next 1\n"; // "й" straddles the first 8192-byte read
  dir.write("m", text);
  const auto [ok, err] = load_paths({(dir.path() / "m").string()});
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"long", "next"}));
}

TEST_F(MacroLoad, FifoEntryNeverBlocks) {
  // The quote in the name checks that the reported path escapes it as \".
  const fs::path fifo = dir.path() / "fi\"fo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto [ok, err] = load_paths({fifo.string()});
  EXPECT_TRUE(ok);
  // A FIFO given as a path is reported as not a directory, and the load still returns true.
  EXPECT_EQ(err, "Ошибка доступа к директории \"" + dir.path().string() + "/fi\\\"fo\": " +
                     std::make_error_code(std::errc::not_a_directory).message() + "\n");
  // A device is no directory either, and is never opened.
  const auto [ok3, err3] = load_paths({"/dev/null"});
  EXPECT_TRUE(ok3);
  EXPECT_EQ(err3, "Ошибка доступа к директории \"/dev/null\": " +
                      std::make_error_code(std::errc::not_a_directory).message() + "\n");
  // A FIFO inside a tree is skipped without a word.
  dir.write("d/m", "%m 1\n");
  ASSERT_EQ(::mkfifo((dir.path() / "d" / "pipe").c_str(), 0600), 0);
  // The same FIFO kind, met while walking a directory, is passed over with no message, and the
  // tree's real file still loads.
  const auto [ok2, err2] = load_paths({(dir.path() / "d").string()});
  EXPECT_TRUE(ok2);
  EXPECT_EQ(err2, "");
  EXPECT_TRUE(table.find("m") != nullptr);
}

// Paths that used to read without end: /proc/self (its pagemap alone is endless) and a huge
// sparse file. In a child whose address space is capped, the load ends with the size error for
// each, keeps the definitions of the good file after them and leaks no descriptor.
TEST_F(MacroLoad, EndlessAndHugeFilesUnderAMemoryCap) {
  const fs::path sparse = dir.path() / "sparse";
  { std::ofstream out(sparse); }
  // 2 << 30 is 2 GiB; resize_file extends the empty file without writing data, leaving it sparse.
  fs::resize_file(sparse, std::uintmax_t{2} << 30);
  const fs::path good = dir.write("good", "%after_them 1\n");
  const fs::path log = dir.path() / "stderr";
  // The load runs in a forked child so the address-space cap, a crash or the alarm cannot touch
  // the test process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60); // a hang fails the test instead of stalling it
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // 512 << 20 is a 512 MiB cap on address space. It is applied only without sanitizers, which
    // reserve far more virtual memory than that.
    const rlimit cap{rlim_t{512} << 20, rlim_t{512} << 20};
    if (::setrlimit(RLIMIT_AS, &cap) != 0)
      ::_exit(10);
#endif
    // The log is opened before the descriptor count, so it is counted both before and after the
    // load.
    std::ofstream err(log);
    const std::size_t before = open_descriptors();
    Macros macros;
    macros.path = {"/proc/self", sparse.string(), good.string()};
    Macroses loaded = Macroses::make_default();
    (void)load(macros, loaded, err);
    // _exit skips destructors, so the log must be flushed by hand or its text could be lost.
    err.flush();
    if (open_descriptors() != before)
      ::_exit(11);
    ::_exit(loaded.find("after_them") != nullptr ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A signal here can be SIGALRM from the 60-second alarm or the child being killed for lack of
  // memory.
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string err = testing::read_file(log);
  const std::string too_large = std::make_error_code(std::errc::file_too_large).message();
  // The sparse file must give exactly the size error. For /proc/self only the read-error prefix of
  // some file under it is checked, since which file trips first is not fixed.
  EXPECT_NE(err.find("Ошибка чтения \"" + sparse.string() + "\": " + too_large + "\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Ошибка чтения \"/proc/self/"), std::string::npos) << err;
}

TEST_F(MacroLoad, FileAtTheSizeCapIsReadWhole) {
  std::string text = "%first 1\n";
  // The '#' filler makes one comment line, sized so the whole text is exactly `max_file_size`
  // bytes.
  text += std::string(loader::max_file_size - text.size() - std::string("%last 2\n").size(), '#');
  // Turns the last filler byte into a line feed, so the comment line ends before "%last" and the
  // size stays unchanged.
  text.back() = '\n';
  text += "%last 2\n";
  ASSERT_EQ(text.size(), loader::max_file_size);
  const auto [ok, err] = load_paths({dir.write("at_cap", text).string()});
  EXPECT_EQ(err, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"first", "last"}));
  // Five more bytes push the file over the cap, which must bring the size error.
  const auto [ok2, err2] = load_paths({dir.write("over_cap", text + "%x 1\n").string()});
  EXPECT_NE(err2.find(std::make_error_code(std::errc::file_too_large).message()),
            std::string::npos);
}

TEST_F(MacroLoad, ThousandsOfFiles) {
  // i % 10 spreads the 3000 files over ten subdirectories. File i defines m<i> with the value i.
  for (int i = 0; i < 3000; ++i)
    dir.write("many/d" + std::to_string(i % 10) + "/f" + std::to_string(i),
              "%m" + std::to_string(i) + " " + std::to_string(i) + "\n");
  const auto [ok, err] = load_paths({(dir.path() / "many").string()});
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "");
  EXPECT_EQ(table.macros.size(), 3000u);
  EXPECT_EQ(table.macros.at("m2999").value, "2999");
}

TEST_F(MacroLoad, DebianRpmMacroFiles) {
  // Runs only where the system's rpm macro files exist.
  if (!fs::exists("/usr/lib/rpm/macros"))
    GTEST_SKIP() << "rpm's macro files are not installed";
  const auto [ok, err] =
      load_paths({"/usr/lib/rpm/macros", "/usr/lib/rpm/macros.d", "/usr/lib/rpm/platform"});
  EXPECT_TRUE(ok);
  EXPECT_EQ(err, "");
  const Macro *prefix = table.find("_prefix");
  ASSERT_NE(prefix, nullptr);
  EXPECT_EQ(prefix->value, "/usr");
  EXPECT_EQ(prefix->uri.rfind("file:///usr/lib/rpm/", 0), 0u);
  // 7 is the byte length of "_prefix", the end character of its name.
  EXPECT_EQ(prefix->range.end.character, 7u);
  for (const auto &[name, macro] : table.macros) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(macro.range.start.line, macro.range.end.line);
  }
}

TEST(FileFind, ReportsUnreadableEntriesAndFiltersByExtension) {
  TempDir dir;
  dir.write("d/a.macros", "");
  dir.write("d/b.txt", "");
  dir.write("d/.macros", "");
  std::ostringstream err;
  std::error_code ec;
  // With the filter "..macros", only a.macros is returned; b.txt and the file named just ".macros"
  // are left out.
  auto found = file::find(dir.path() / "d", "..macros", err, ec);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector<fs::path>{dir.path() / "d" / "a.macros"}));
  EXPECT_EQ(err.str(), "");

  // A directory whose permissions forbid listing; root ignores permissions, so check the
  // report only when the listing really fails.
  fs::create_directory(dir.path() / "closed");
  fs::permissions(dir.path() / "closed", fs::perms::none);
  // An unlistable directory still yields a value (an empty one), and the failure is only reported
  // to the stream.
  found = file::find(dir.path() / "closed", "", err, ec);
  ASSERT_TRUE(found);
  // Root can list the directory despite its permissions, so the report is checked only for other
  // users.
  if (::geteuid() != 0) {
    EXPECT_EQ(err.str().rfind("Ошибка доступа к директории ", 0), 0u);
  }
  // Gives the owner access back before the tree is used further.
  fs::permissions(dir.path() / "closed", fs::perms::owner_all);

  // A file that cannot be opened: skipped with one line. Root opens it anyway, so the line is
  // checked only for other users.
  const fs::path locked = dir.write("l/locked", "%x 1\n");
  fs::permissions(locked, fs::perms::none);
  std::ostringstream err2;
  found = file::find(dir.path() / "l", "", err2, ec);
  ASSERT_TRUE(found);
  if (::geteuid() != 0) {
    // An unopenable file is left out of the result and named in exactly one error line with the
    // permission-denied message.
    EXPECT_TRUE(found->empty());
    EXPECT_EQ(err2.str(), "Ошибка при чтении файла \"" + locked.string() + "\": " +
                              std::make_error_code(std::errc::permission_denied).message() + "\n");
  }
}

TEST(FileFind, QuotedPaths) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"/plain/path", "\"/plain/path\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"t\tn\nr\r0", "\"t\\tn\\nr\\r0\""},
      {std::string_view("z\0y", 3), "\"z\\0y\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"кириллица", "\"кириллица\""},
      {"bad\xff\xc3", "\"bad\\xFF\\xC3\""},
      {"\xc0\xaf\xed\xa0\x80\U0001F600",
       "\"\\xC0\\xAF\\xED\\xA0\\x80\U0001F600\""}, // overlong, surrogate
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(file::quoted(c.in), c.out);
  }
}

TEST(FileRead, Utf8PrefixTellsCutOffFromMalformed) {
  struct Case {
    std::string_view text;
    std::size_t prefix;
    bool cut_short;
  };
  // The prefix is the byte length of the longest well-formed start, for example 2+4+1 = 7 for
  // "é😀!". `cut_short` is true only when the rest could still become valid with more bytes. The
  // lead byte E0 needs a second byte of A0..BF, ED needs 80..9F and F4 needs 80..8F, so
  // "\xe0\x80", "\xed\xa0" and "\xf4\x90" can never become valid.
  const Case cases[] = {
      {"", 0, false},
      {"abc", 3, false},
      {"\u00e9\U0001F600!", 7, false},
      {"a\xe2\x82", 1, true},
      {"a\xe2\x82x", 1, false},
      {"\U0001F600\xf0", 4, true},
      {"\xc2", 0, true},
      {"\xe0", 0, true},
      {"\xe0\x80", 0, false}, // can only become overlong
      {"\xed\x9f", 0, true},
      {"\xed\xa0", 0, false}, // can only become a surrogate
      {"\xf0\x90\x80", 0, true},
      {"\xf4\x8f\xbf", 0, true},
      {"\xf4\x90", 0, false}, // can only pass U+10FFFF
      {"\xf5", 0, false},
      {"\x80", 0, false},
      {"\xe0\x80\x80", 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    // Starting from the opposite of the expected value shows that the function really writes the
    // flag.
    bool cut_short = !c.cut_short;
    EXPECT_EQ(file::utf8_prefix(c.text, &cut_short), c.prefix);
    EXPECT_EQ(cut_short, c.cut_short);
    // A null flag pointer must be accepted and must not change the length.
    EXPECT_EQ(file::utf8_prefix(c.text, nullptr), c.prefix);
    EXPECT_EQ(utf8::is_valid(c.text), c.prefix == c.text.size());
  }
}

TEST(ToUri, CanonicalisesAndFailsOnMissingPath) {
  TempDir dir;
  dir.write("x/f", "");
  std::error_code ec;
  // The ".." segment is resolved away, and the directory part becomes canonical.
  const auto uri = to_uri(dir.path() / "x" / ".." / "x" / "f", ec);
  ASSERT_TRUE(uri);
  EXPECT_EQ(*uri, "file://" + fs::canonical(dir.path()).string() + "/x/f");
  // A missing path gives no URI and sets the error code.
  EXPECT_FALSE(to_uri(dir.path() / "nope", ec));
  EXPECT_TRUE(ec);
}

TEST(LoadProfile, UnknownNameGivesEmptyProfileAndBuiltins) {
  Config config = Config::make_default();
  Profile p;
  p.plugins = {"velmora-header"};
  config.profile.emplace("mine", p);
  config.profile.emplace("\u00c4rger", Profile{});
  config.profile.emplace("Zed", Profile{});
  std::ostringstream err;
  // An unknown name gives a default `Profile` and a table with no macros but the default builtins,
  // and writes nothing to the stream.
  const auto [profile, table] = load_profile(config, "nope", err);
  EXPECT_EQ(profile, Profile{});
  EXPECT_TRUE(table.macros.empty());
  EXPECT_EQ(table.builtins, Macroses::make_default().builtins);
  const auto [mine, table2] = load_profile(config, "mine", err);
  EXPECT_EQ(mine, p);
  EXPECT_TRUE(table2.macros.empty());
  // "default" and the other built-in profile come from `make_default`. The order is by bytes, so
  // "Zed" comes before lowercase names and "Ärger", whose first byte is 0xC3, comes last.
  EXPECT_EQ(profile_names(config),
            (std::vector<std::string>{"Zed", "default", "mine", "velmora", "\u00c4rger"}))
      << "ascending byte order";
  EXPECT_EQ(profile_names(Config{}), std::vector<std::string>{});
  EXPECT_EQ(err.str(), "");
}

TEST_F(MacroLoad, ProfileLoadsItsMacroFilesAfresh) {
  const fs::path file = dir.write("m", "%a 1\n");
  Config config;
  Profile p;
  p.macros.path = {file.string()};
  config.profile.emplace("p", p);
  std::ostringstream err;
  // Rewriting the file between calls changes the value from 1 to 2, so each `load_profile` rereads
  // the macro files rather than keeping an earlier table.
  EXPECT_EQ(load_profile(config, "p", err).second.find("a")->value, "1");
  dir.write("m", "%a 2\n");
  EXPECT_EQ(load_profile(config, "p", err).second.find("a")->value, "2");
  EXPECT_EQ(err.str(), "");
}

} // namespace
} // namespace quillet
