/*
 * Tests the workspace configuration: config::init reads an existing file or writes the default
 * one, config::parse turns TOML text into profiles, config::config_file picks the path from
 * XDG_CONFIG_HOME and HOME, and config::load gives one shared result. The cases show bad syntax,
 * wrong types, text that is not UTF-8, excessive nesting and unusable paths all yielding
 * Config::make_default(), with any file that already exists left byte for byte as it was. Every
 * test works inside a TempDir and checks written files with read_file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <toml++/toml.h>

#include "config/config.h"
#include "files.h"

namespace quillet {
namespace {

using testing::read_file;
using testing::TempDir;

// A profile whose only non-default field is plugins; results are compared whole, so every other
// field must keep its default.
Profile header_profile() {
  Profile p;
  p.plugins = {"velmora-header"};
  return p;
}

Profile ordered_profile() {
  Profile p;
  // Order mixes a single name and a group, matching the nested TOML array in its case.
  p.tags.order = {Node{"Name"}, Node{std::vector<std::string>{"Version", "Release"}}};
  return p;
}

// An absent file is written out and reads as the default, and content that is present is parsed
// but never rewritten. An empty file gives the default, while "profile = {}" gives a Config with
// no profiles. A type error anywhere throws away the whole file for the default, but unknown keys
// at any level are ignored.
TEST(ConfigInit, FileContentsGiveProfilesAndLeaveFile) {
  struct Case {
    const char *label;
    std::optional<std::string> content; // nullopt: no file at all
    Config expected;
  };
  Config only_header;
  only_header.profile.emplace("velmora", header_profile());
  Config ordered;
  ordered.profile.emplace("x", ordered_profile());
  Config unknown;
  Profile full;
  full.maintainer = {"Ann", "ann@example.org"};
  full.macros.path = {"/usr/lib/rpm/macros"};
  full.macros.skip = {"_foo"};
  full.tags.mandatory = {"License"};
  unknown.profile.emplace("p", full);

  const Case cases[] = {
      {"missing", std::nullopt, Config::make_default()},
      {"empty", "", Config::make_default()},
      {"only an empty profile table", "profile = {}\n", Config{}},
      {"one profile with plugins", "[profile.velmora]\nplugins = [\"velmora-header\"]\n",
       only_header},
      {"order with nested arrays",
       "[profile.x.tags]\norder = [\"Name\", [\"Version\", \"Release\"]]\n", ordered},
      {"order element of wrong type", "[profile.x.tags]\norder = [1]\n", Config::make_default()},
      {"order group holding a number", "[profile.x.tags]\norder = [[\"a\", 2]]\n",
       Config::make_default()},
      {"string where an array belongs", "[profile.x]\nplugins = \"velmora-header\"\n",
       Config::make_default()},
      {"profile that is not a table", "[profile]\nx = 1\n", Config::make_default()},
      {"profile map that is an array", "profile = []\n", Config::make_default()},
      {"number where a string belongs", "[profile.x.maintainer]\nname = 5\n",
       Config::make_default()},
      {"bad syntax", "[profile.x\nplugins = [", Config::make_default()},
      {"not UTF-8", "[profile.\xff]\n", Config::make_default()},
      {"unknown keys at every level",
       "colour = 3\n[profile.p]\nextra = [1, 2]\n[profile.p.maintainer]\nname = \"Ann\"\n"
       "mail = \"ann@example.org\"\nphone = 1\n[profile.p.macros]\npath = "
       "[\"/usr/lib/rpm/macros\"]\n"
       "skip = [\"_foo\"]\nmore = {a = 1}\n[profile.p.tags]\nmandatory = [\"License\"]\nx = true\n"
       "[elsewhere]\nprofile = 1\n",
       unknown},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const auto file = dir.path() / "quillet-workspace" / "config.toml";
    // Only cases with content get a file; for the missing case even the quillet-workspace
    // directory is absent, and init must create it.
    if (c.content)
      dir.write("quillet-workspace/config.toml", *c.content);
    EXPECT_EQ(config::init(file), c.expected);
    ASSERT_TRUE(std::filesystem::exists(file));
    if (c.content) {
      EXPECT_EQ(read_file(file), *c.content) << "an existing file is never rewritten";
    } else {
      // Here the written file is compared by its meaning; its exact bytes are pinned in
      // WrittenFileKeepsItsBytes.
      EXPECT_EQ(config::parse(read_file(file)), Config::make_default());
    }
  }
}

// A regular file stands where a directory has to be created, so writing fails and init still
// returns the default.
TEST(ConfigInit, UnwritableLocationFallsBackToDefault) {
  TempDir dir;
  dir.write("blocker", "a file where a directory should be");
  const auto file = dir.path() / "blocker" / "quillet-workspace" / "config.toml";
  EXPECT_EQ(config::init(file), Config::make_default());
}

TEST(ConfigInit, DirectoryInPlaceOfFileIsDefaultAndUntouched) {
  TempDir dir;
  const auto file = dir.path() / "config.toml";
  std::filesystem::create_directory(file);
  EXPECT_EQ(config::init(file), Config::make_default());
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// Opening a FIFO that has no writer blocks an ordinary read; init must return the default without
// waiting for one.
TEST(ConfigInit, FifoInPlaceOfFileDoesNotBlock) {
  TempDir dir;
  const auto file = dir.path() / "config.toml";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(config::init(file), Config::make_default());
}

// Nesting that is too deep in headers, dotted keys, arrays and inline tables makes parse return
// nullopt. A 41-part header still passes as unknown keys, while 101 dotted parts inside an inline
// table do not. Dots and brackets inside strings and comments do not count as nesting.
TEST(ConfigParse, NestingDepthIsBoundedBeforeParsing) {
  const auto repeat = [](std::string_view part, int times) {
    std::string out;
    for (int n = 0; n < times; ++n)
      out += part;
    return out;
  };
  Config shallow;
  Profile with_path;
  // The path holds dots and brackets that a plain count of characters would take for nesting.
  with_path.macros.path = {"/a.b/c.d[e]{f}/" + repeat(".", 200)};
  shallow.profile.emplace("p", with_path);
  const struct {
    const char *label;
    std::string text;
    std::optional<Config> expected;
  } cases[] = {
      {"table header 40,000 keys deep", "[" + repeat("a.", 40000) + "a]\nx = 1\n", std::nullopt},
      {"array-of-tables header 40,000 keys deep", "[[" + repeat("a.", 40000) + "a]]\n",
       std::nullopt},
      {"dotted key 40,000 parts deep", repeat("a.", 40000) + "a = 1\n", std::nullopt},
      {"nested arrays", "x = " + repeat("[", 20000) + repeat("]", 20000) + "\n", std::nullopt},
      {"nested inline tables", "x = " + repeat("{a = ", 20000) + "1" + repeat("}", 20000) + "\n",
       std::nullopt},
      {"dotted keys inside inline tables", "x = {" + repeat("a.", 100) + "b = 1}\n", std::nullopt},
      {"deep header below the limit, unknown keys", "[" + repeat("a.", 40) + "a]\nx = 1\n",
       Config::make_default()},
      {"dots and brackets inside strings and comments",
       "# [" + repeat("a.", 500) + "]\n[profile.p.macros]\npath = [\"/a.b/c.d[e]{f}/" +
           repeat(".", 200) + "\"] # " + repeat("[{", 300) + "\n",
       shallow},
      {"multi-line string holding brackets",
       "note = \"\"\"\n" + repeat("[[[", 300) +
           "\n\"\"\"\n[profile.p.macros]\npath = [\"/a.b/c.d[e]{f}/" + repeat(".", 200) + "\"]\n",
       shallow},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(config::parse(c.text), c.expected);
  }
  // The server's fallback: a too-deep file gives the built-in default and stays as it is.
  TempDir dir;
  // A header made of 40,000 "profile." parts, rejected for depth before its keys are looked at.
  const std::string deep = "[" + repeat("profile.", 40000) + "x]\n";
  dir.write("config.toml", deep);
  EXPECT_EQ(config::init(dir.path() / "config.toml"), Config::make_default());
  EXPECT_EQ(read_file(dir.path() / "config.toml"), deep);
}

// The link is dangling, so writing the default file through it would create the target; the target
// must stay absent and the link must stay a link.
TEST(ConfigInit, DefaultFileIsNeverCreatedThroughALink) {
  TempDir dir;
  const auto file = dir.path() / "config.toml";
  const auto target = dir.path() / "elsewhere.toml";
  std::filesystem::create_symlink(target, file); // dangling
  EXPECT_EQ(config::init(file), Config::make_default());
  EXPECT_FALSE(std::filesystem::exists(target)) << "the link's target was created";
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}

TEST(ConfigFile, XdgRule) {
  struct Case {
    const char *xdg;
    const char *home;
    std::optional<std::filesystem::path> expected;
  };
  // XDG_CONFIG_HOME is used only when it is an absolute path, and otherwise HOME/.config is used.
  // With neither usable, as with both unset or with a relative XDG_CONFIG_HOME and an empty HOME,
  // there is no path.
  const Case cases[] = {
      {"/x/conf", "/home/u", "/x/conf/quillet-workspace/config.toml"},
      {"relative/conf", "/home/u", "/home/u/.config/quillet-workspace/config.toml"},
      {"", "/home/u", "/home/u/.config/quillet-workspace/config.toml"},
      {nullptr, "/home/u", "/home/u/.config/quillet-workspace/config.toml"},
      {"/x/conf", nullptr, "/x/conf/quillet-workspace/config.toml"},
      {nullptr, nullptr, std::nullopt},
      {"relative", "", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(config::config_file(c.xdg, c.home), c.expected);
  }
}

// The file users get: any change to it is a change they see, so its bytes are pinned here.
constexpr std::string_view kWrittenBefore = R"([profile.default]
plugins = []

[profile.default.maintainer]
name = ""
mail = ""

[profile.default.macros]
path = []
skip = []

[profile.default.tags]
order = []
mandatory = []

[profile.velmora]
plugins = []

[profile.velmora.maintainer]
name = ""
mail = ""

[profile.velmora.macros]
path = []
skip = []

[profile.velmora.tags]
order = []
mandatory = []
)";

TEST(ConfigDefaultFile, ReadsBackAsTheBuiltInDefaultWithEveryKey) {
  const std::string_view text = config::default_file();
  EXPECT_EQ(config::parse(text), Config::make_default());

  // Reading fills absent keys with defaults, so also check that every key is written out.
  const toml::table table = toml::parse(text);
  std::size_t profiles = 0;
  for (const auto &[name, profile] : Config::make_default().profile) {
    SCOPED_TRACE(name);
    ++profiles;
    const std::string p = "profile." + name + ".";
    // The length of plugins is compared against the default; the other keys are checked only by
    // type, since every default value is empty.
    EXPECT_EQ(table.at_path(p + "plugins").as_array()->size(), profile.plugins.size());
    EXPECT_TRUE(table.at_path(p + "maintainer.name").is_string());
    EXPECT_TRUE(table.at_path(p + "maintainer.mail").is_string());
    EXPECT_TRUE(table.at_path(p + "macros.path").is_array());
    EXPECT_TRUE(table.at_path(p + "macros.skip").is_array());
    EXPECT_TRUE(table.at_path(p + "tags.order").is_array());
    EXPECT_TRUE(table.at_path(p + "tags.mandatory").is_array());
  }
  // The text may hold no profile table beyond those in the default.
  EXPECT_EQ(table["profile"].as_table()->size(), profiles);
}

// init creates every missing parent directory and writes default_file() unchanged.
TEST(ConfigDefaultFile, WrittenFileKeepsItsBytes) {
  EXPECT_EQ(config::default_file(), kWrittenBefore);
  TempDir dir;
  const auto file = dir.path() / "a" / "b" / "quillet-workspace" / "config.toml";
  EXPECT_EQ(config::init(file), Config::make_default());
  EXPECT_EQ(read_file(file), kWrittenBefore);
}

} // namespace
} // namespace quillet

namespace quillet {
namespace {

// Runs in a forked child so the process-wide value of this test binary stays untouched.
TEST(ConfigLoad, ConcurrentFirstCallersShareOneInitialisation) {
  // Eight threads call config::load at once with XDG_CONFIG_HOME pointing at an empty directory.
  // All of them must get the same object, the default file must exist afterwards, and its value
  // must equal the default.
  testing::TempDir dir;
  const std::string xdg = dir.path().string();
  // The child reports the outcome as its exit code, 0 when every condition holds, and EXPECT_EXIT
  // checks for 0.
  EXPECT_EXIT(
      {
        ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
        std::vector<const Config *> seen(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
          threads.emplace_back([&seen, i] { seen[i] = &config::load(); });
        for (std::thread &t : threads)
          t.join();
        bool same = true;
        for (const Config *c : seen)
          same = same && c == seen[0];
        const bool written = std::filesystem::exists(std::filesystem::path(xdg) /
                                                     "quillet-workspace" / "config.toml");
        std::exit(same && written && *seen[0] == Config::make_default() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quillet
