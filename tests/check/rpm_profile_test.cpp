// quillet-check --print-rpm-profile: the macro path of a fake rpm turned into exact TOML, the
// failures, --write on configuration files, and the machine's real rpm end to end.
#include <filesystem>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/config.h"
#include "profile/profile.h"
#include "rpm_profile.h"
#include "run.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Searches again after the inserted text, so a replacement that contains `from` is not replaced
// again; for example replace_all("@/a:@/b", "@", "/r") gives "/r/a:/r/b".
std::string replace_all(std::string text, std::string_view from, const std::string &to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// An `rpm` that answers --showrc with the macro path in QUILLET_FAKE_MACRO_PATH (no such line
// when it is unset) and --eval '%{_target}' with x86_64-fake; other macros come back unexpanded,
// as rpm prints an undefined macro. QUILLET_FAKE_STATUS makes it fail.
constexpr const char *kFakeRpm = R"(#!/bin/sh
if [ -n "$QUILLET_FAKE_STATUS" ]; then exit "$QUILLET_FAKE_STATUS"; fi
case "$1" in
--showrc)
  printf 'ARCHITECTURE AND OS:\nbuild arch            : x86_64\n\nRPMRC VALUES:\n'
  if [ -n "${QUILLET_FAKE_MACRO_PATH+set}" ]; then
    printf 'Macro path: %s\n' "$QUILLET_FAKE_MACRO_PATH"
  fi
  printf '\n========================\n-13: _bindir\t%%{_exec_prefix}/bin\n' ;;
--eval)
  case "$2" in
  '%{_target}') echo x86_64-fake ;;
  *) echo "$2" ;;
  esac ;;
*) exit 1 ;;
esac
)";

// Fixture: bin holds the fake rpm, and root holds the machine's files, the home folder and the
// configuration folder the fake describes.
class RpmProfileCli : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(bin / "");
    write_file(bin / "rpm", kFakeRpm);
    ::chmod((bin / "rpm").c_str(), 0755);
    // The machine as the fake rpm describes it, under `root`.
    for (const char *dir :
         {"lib/macros.d/macros.dir", "lib/platform/x86_64-fake", "lib/fileattrs", "home", "config"})
      fs::create_directories(root / dir);
    // macros.c.rpmnew and macros.c.rpmsave match the macros.* glob; the expected profiles leave
    // them out, as they leave out the folder macros.dir.
    for (const char *file :
         {"lib/macros", "lib/macros.d/macros.b", "lib/macros.d/macros.A", "lib/macros.d/macros.a10",
          "lib/macros.d/macros.a2", "lib/macros.d/macros.c.rpmnew", "lib/macros.d/macros.c.rpmsave",
          "lib/platform/x86_64-fake/macros", "lib/fileattrs/one.attr", "home/.rpmmacros"})
      write_file(root / file, "%fake_macro 1\n");
  }

  // Runs the checker with root as its working folder; PATH holds only the fake rpm's folder, and
  // HOME makes ~/.rpmmacros resolve to root/home/.rpmmacros.
  RunResult check(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), QUILLET_CHECK_BIN);
    // The case's own entries come last and win.
    env.insert(env.begin(), {"PATH=" + bin.path().string(), "HOME=" + (root / "home").string(),
                             "XDG_CONFIG_HOME=" + (root / "config").string()});
    return run(args, root.path(), env);
  }

  TempDir bin;
  TempDir root;
};

// Each case sets the fake macro path and expects the exact TOML printed; "@" in both strings
// becomes the root folder before use.
TEST_F(RpmProfileCli, MacroPathBecomesExactToml) {
  struct Case {
    std::string what;
    std::string name;
    std::string macro_path; // "@" is the fake machine's root
    std::string toml;
  };
  const std::string header =
      "# The macro files of the machine's rpm, in the order rpm loads them.\n";
  // In the first case, glob results are sorted by byte value: uppercase "A" comes before
  // lowercase, and "a10" comes before "a2" because '1' is less than '2'.
  const std::vector<Case> cases = {
      {"rpm's own layout: globs in byte order, %{_target}, ~, missing entries left out", "rpm",
       "@/lib/macros:@/lib/macros.d/macros.*:@/lib/platform/%{_target}/macros:"
       "@/lib/fileattrs/*.attr:@/lib/debian/macros:@/etc/rpm/macros.*:@/etc/rpm/macros:"
       "@/etc/rpm/%{_target}/macros:~/.rpmmacros",
       header + "[profile.rpm.macros]\n"
                "path = [\n"
                "    \"@/lib/macros\",\n"
                "    \"@/lib/macros.d/macros.A\",\n"
                "    \"@/lib/macros.d/macros.a10\",\n"
                "    \"@/lib/macros.d/macros.a2\",\n"
                "    \"@/lib/macros.d/macros.b\",\n"
                "    \"@/lib/platform/x86_64-fake/macros\",\n"
                "    \"@/lib/fileattrs/one.attr\",\n"
                "    \"@/home/.rpmmacros\",\n"
                "]\n"},
      {"a missing first entry does not hide the later ones", "rpm", "@/nowhere/macros:@/lib/macros",
       header + "[profile.rpm.macros]\npath = [\n    \"@/lib/macros\",\n]\n"},
      {"unknown macro, relative entry and directory left out; a repeated file once", "rpm",
       "@/lib/%{_nosuch}/macros:lib/macros:@/lib/macros.d:@/lib/macros:@/lib/macros",
       header + "[profile.rpm.macros]\npath = [\n    \"@/lib/macros\",\n]\n"},
      {"braces expand in the order written", "rpm", "@/lib/macros.d/macros.{b,A}",
       header + "[profile.rpm.macros]\npath = [\n    \"@/lib/macros.d/macros.b\",\n"
                "    \"@/lib/macros.d/macros.A\",\n]\n"},
      {"no file at all", "rpm", "@/nowhere:~/.nothing",
       header + "[profile.rpm.macros]\npath = []\n"},
      {"a name that is no bare key is quoted", "my \"rpm\" профиль", "@/lib/macros",
       header +
           "[profile.\"my \\\"rpm\\\" профиль\".macros]\npath = [\n    \"@/lib/macros\",\n]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r =
        check({"--print-rpm-profile", c.name},
              {"QUILLET_FAKE_MACRO_PATH=" + replace_all(c.macro_path, "@", root.path())});
    // The case reaches rpm through the fake only, so any non-zero status is the checker's own
    // failure.
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected = replace_all(c.toml, "@", root.path());
    EXPECT_EQ(r.out, expected);
    // What is printed is what the configuration loader reads.
    const auto config = config::parse(r.out);
    ASSERT_TRUE(config.has_value());
    ASSERT_EQ(config->profile.size(), 1u);
    // The single profile read back must have exactly the name given on the command line.
    EXPECT_EQ(config->profile.begin()->first, c.name);
  }
}

TEST_F(RpmProfileCli, LeftOutEntriesAreNamed) {
  // The colon joins a missing entry and an existing one into a single macro path.
  const RunResult r = check({"--print-rpm-profile", "rpm"},
                            {"QUILLET_FAKE_MACRO_PATH=" + (root / "lib/debian/macros:").string() +
                             (root / "lib/macros").string()});
  EXPECT_EQ(r.status, 0);
  // Only the missing entry is reported, in one line on stderr, and the run still succeeds.
  EXPECT_EQ(r.err, "quillet-check: rpm macro path entry '" + (root / "lib/debian/macros").string() +
                       "' gives no readable file; left out\n");
}

// Every failure must exit with status 2 and print nothing on stdout.
TEST_F(RpmProfileCli, Failures) {
  TempDir empty;
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string message;
  };
  // Valid macro path for cases whose failure lies elsewhere; the "no macro path" case leaves it
  // unset, so the fake prints no such line.
  const std::string path = "QUILLET_FAKE_MACRO_PATH=" + (root / "lib/macros").string();
  const std::vector<Case> cases = {
      {"no rpm on PATH",
       {"--print-rpm-profile", "rpm"},
       {path, "PATH=" + empty.path().string()},
       "quillet-check: cannot run 'rpm': command not found on PATH"},
      {"rpm fails",
       {"--print-rpm-profile", "rpm"},
       {path, "QUILLET_FAKE_STATUS=3"},
       "quillet-check: 'rpm --showrc' failed with exit status 3"},
      {"rpm prints no macro path",
       {"--print-rpm-profile", "rpm"},
       {},
       "quillet-check: 'rpm --showrc' printed no 'Macro path:' line"},
      {"empty name", {"--print-rpm-profile", ""}, {path}, "cannot be empty"},
      {"control character in the name",
       {"--print-rpm-profile", "a\nb"},
       {path},
       "control characters"},
      {"name not UTF-8", {"--print-rpm-profile", "\xff"}, {path}, "UTF-8"},
      {"--write alone", {"--write", "x.spec"}, {path}, "--write goes with --print-rpm-profile"},
      {"paths as well", {"--print-rpm-profile", "rpm", "x.spec"}, {path}, "takes no PATH"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = check(c.args, c.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

TEST_F(RpmProfileCli, WriteAppendsKeepingTheFileAndRefusesATakenName) {
  const std::string env = "QUILLET_FAKE_MACRO_PATH=" + (root / "lib/macros").string();
  const std::string table = "# The macro files of the machine's rpm, in the order rpm loads them.\n"
                            "[profile.rpm.macros]\npath = [\n    \"" +
                            (root / "lib/macros").string() + "\",\n]\n";
  const std::string file = root / "config.toml";
  // Odd spacing, a comment and no final line feed: all of it must stay.
  const std::string original = "# mine\n[profile.default]\nplugins   =  [ ]  # none\n\n\n"
                               "[profile.velmora.macros]\npath = [\"/x\"]";
  write_file(file, original);

  // --write both prints the table and appends it to the file given with --config.
  RunResult r = check({"--print-rpm-profile", "rpm", "--config", file, "--write"}, {env});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, table);
  EXPECT_THAT(r.err, HasSubstr("appended the profile 'rpm' to " + file));
  // The two line feeds end the original's unterminated last line and then leave one blank line
  // before the appended table.
  EXPECT_EQ(read_file(file), original + "\n\n" + table);
  const auto config = config::parse(read_file(file));
  ASSERT_TRUE(config.has_value());
  // Two profiles from the original plus the appended rpm profile.
  EXPECT_EQ(config->profile.size(), 3u);
  EXPECT_EQ(config->profile.at("rpm").macros.path, std::vector<std::string>{root / "lib/macros"});
  EXPECT_EQ(config->profile.at("velmora").macros.path, std::vector<std::string>{"/x"});

  const std::string written = read_file(file);
  // Running again with the same name must be refused and leave the file exactly as the first run
  // wrote it.
  r = check({"--print-rpm-profile", "rpm", "--config", file, "--write"}, {env});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("the profile 'rpm' is already there"));
  EXPECT_EQ(read_file(file), written);
}

TEST_F(RpmProfileCli, WriteRefusesFilesItCannotAppendTo) {
  const std::string env = "QUILLET_FAKE_MACRO_PATH=" + (root / "lib/macros").string();
  struct Case {
    std::string what;
    std::string text;
    std::string message;
  };
  // Each case is a file --write must refuse: a name already taken, in a table or through a dotted
  // key, a file that does not parse, a value of the wrong type, or profiles held in an inline
  // table.
  const std::vector<Case> cases = {
      {"name taken by a table without macros", "[profile.rpm]\nplugins = []\n", "already there"},
      {"name taken through a dotted key", "profile.rpm.plugins = []\n", "already there"},
      {"not TOML", "[profile\n", "not a valid configuration"},
      {"a value of the wrong type", "[profile.default]\nplugins = \"velmora-header\"\n",
       "not a valid configuration"},
      {"profiles in an inline table, which cannot be extended", "profile = { default = {} }\n",
       "cannot be appended"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = root / "refused.toml";
    write_file(file, c.text);
    const RunResult r = check({"--print-rpm-profile", "rpm", "--config", file, "--write"}, {env});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // A refused write leaves the file byte for byte as it was.
    EXPECT_EQ(read_file(file), c.text);
  }
}

TEST_F(RpmProfileCli, WriteStartsAMissingFileWithTheBuiltInProfiles) {
  const std::string env = "QUILLET_FAKE_MACRO_PATH=" + (root / "lib/macros").string();
  // Without --config: the server's own file, which does not exist yet.
  const RunResult r = check({"--print-rpm-profile", "rpm", "--write"}, {env});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto config = config::parse(read_file(root / "config/quillet-workspace/config.toml"));
  ASSERT_TRUE(config.has_value());
  // The new file keeps the two built-in profiles next to the new one.
  EXPECT_EQ(profile_names(*config), (std::vector<std::string>{"default", "rpm", "velmora"}));
}

TEST_F(RpmProfileCli, WriteToAFileWithoutProfilesSaysTheDefaultsGo) {
  const std::string file = root / "bare.toml";
  write_file(file, "# nothing yet\n");
  const RunResult r = check({"--print-rpm-profile", "rpm", "--config", file, "--write"},
                            {"QUILLET_FAKE_MACRO_PATH=" + (root / "lib/macros").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("the built-in 'default' and 'velmora' no longer apply"));
  // The original text comes first, then one blank line, then the appended table's header comment.
  EXPECT_EQ(read_file(file).rfind("# nothing yet\n\n# The macro files", 0), 0u);
}

TEST(RpmProfileNames, QuotedKeysReadBackAsTheName) {
  // Names with dots, spaces, quotes, backslashes, non-ASCII letters and TOML punctuation must all
  // be accepted and read back unchanged.
  for (const std::string name :
       {"rpm", "rpm-4_18", "fedora.40", "with space", "a\"b\\c", "профиль", "[x]", "#", "="}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(check::rpm_profile::invalid_name(name), std::nullopt);
    const auto config = config::parse(check::rpm_profile::profile_table(name, {"/a"}));
    ASSERT_TRUE(config.has_value());
    ASSERT_EQ(profile_names(*config), std::vector<std::string>{name});
    EXPECT_EQ(config->profile.at(name).macros.path, std::vector<std::string>{"/a"});
  }
  // toml_key quotes only when needed: "rpm-4_18" is a valid bare key, while "fedora.40" bare would
  // read as two dotted keys.
  EXPECT_EQ(check::rpm_profile::toml_key("rpm-4_18"), "rpm-4_18");
  EXPECT_EQ(check::rpm_profile::toml_key("fedora.40"), "\"fedora.40\"");
}

// The machine's own rpm (installed by scripts/setup): the profile it gives loads without a
// single error line, and rpm's standard macros count as defined.
TEST(RealRpm, ProfileLoadsAndDefinesRpmsMacros) {
  TempDir dir;
  // Keeps the caller's PATH so the installed rpm can be found, with a fixed fallback when PATH is
  // unset.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  RunResult r = run({QUILLET_CHECK_BIN, "--print-rpm-profile", "rpm"}, dir.path(),
                    {"XDG_CONFIG_HOME=" + dir.path().string(), "PATH=" + path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\"/usr/lib/rpm/macros\",\n"));
  EXPECT_THAT(r.out, HasSubstr("\"/usr/lib/rpm/platform/"));
  const std::string table = r.out;

  // The project's profile loader reads every listed file without a complaint.
  const auto config = config::parse(table);
  ASSERT_TRUE(config.has_value());
  std::ostringstream err;
  // load_profile writes any complaint about a listed macro file to err, so an empty stream means
  // every file loaded.
  const auto [profile, macros] = load_profile(*config, "rpm", err);
  EXPECT_EQ(err.str(), "");
  // Macros that rpm itself defines must be found in the loaded set.
  for (const char *name : {"_bindir", "optflags", "buildroot", "_arch"})
    EXPECT_NE(macros.find(name), nullptr) << name;

  write_file(dir / "config.toml", table);
  write_file(dir / "small.spec", "Name:               small\n"
                                 "Version:            1\n"
                                 "Release:            1\n"
                                 "\n"
                                 "%build\n"
                                 "make CFLAGS=\"%{optflags}\" DESTDIR=%{buildroot} "
                                 "BINDIR=%{_bindir} %{not_an_rpm_macro}\n");
  r = run({QUILLET_CHECK_BIN, "--config", dir / "config.toml", "--profile", "rpm", "small.spec"},
          dir.path(), {"XDG_CONFIG_HOME=" + dir.path().string()});
  EXPECT_THAT(r.err, Not(HasSubstr("Ошибка")));
  EXPECT_EQ(r.out,
            "small.spec:6:66: warning: Макрос не найден: 'not_an_rpm_macro' [undefined-macro]\n"
            "1 file checked: 1 findings (0 errors, 1 warnings, 0 information, 0 hints)\n");
}

} // namespace
} // namespace quillet::testing
