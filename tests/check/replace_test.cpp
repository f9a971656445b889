// Replacing a file for --fix: what can go wrong between reading a file and writing it back, and
// what the file must keep.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "descriptors.h"
#include "replace.h"
#include "run.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using check::replace_file;
using check::ReplaceHooks;
using check::ReplaceResult;
using ::testing::HasSubstr;

// Each case's file is read as kOld and replace_file is asked to write kNew, so any other content
// on disk means the file changed after it was read.
constexpr std::string_view kOld = "Name: foo\n\tmake\n";
constexpr std::string_view kNew = "Name:               foo\n    make\n";

// Uses lstat, so for a symbolic link it reports the link itself; a failed call records a test
// failure but still returns the zeroed struct.
struct stat stat_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Sorted so that two listings of the same directory compare equal whatever order the directory
// iterator yields; used to spot leftover temporary files.
std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Lists attribute names without following a symbolic link into a 64 KiB buffer, where the names
// are separated by NUL bytes. Each name's value is fetched into another 64 KiB buffer and trimmed
// to the length returned; a failed fetch is stored as an empty value.
std::map<std::string, std::string> xattrs_of(const std::string &path) {
  std::map<std::string, std::string> values;
  std::string list(65536, '\0');
  const ssize_t size = ::llistxattr(path.c_str(), list.data(), list.size());
  EXPECT_GE(size, 0) << path;
  // The size > 0 guard also ends the loop at once when llistxattr fails and returns -1.
  for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
    const std::string name = list.c_str() + at;
    // Skips the name and its terminating NUL to reach the next name.
    at += name.size() + 1;
    std::string value(65536, '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    EXPECT_GE(got, 0) << name;
    value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    values[name] = value;
  }
  return values;
}

// A POSIX ACL in the form the kernel keeps in system.posix_acl_access: a version, then
// (tag, permissions, id) entries in little-endian order, sorted by tag and id.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffff;

// Writes each value byte by byte, lowest byte first: a four-byte header value of 2, then for each
// entry a 2-byte tag, a 2-byte perm and a 4-byte id. Five entries therefore give 4 + 5 × 8 = 44
// bytes. Entries are written in the order given, so callers must already pass them sorted.
std::string acl(std::initializer_list<AclEntry> entries) {
  std::string blob;
  auto put = [&](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      blob += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(2, 4);
  for (const AclEntry &e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return blob;
}

// On failure the ASSERT only returns from this helper, not from the calling test; the message
// carries the attribute name and errno's text.
void set_xattr(const std::string &path, const std::string &name, const std::string &value) {
  ASSERT_EQ(::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0)
      << name << ": " << std::strerror(errno);
}

// Falls back to a fixed id when the user database has no such account.
uid_t nobody_uid() {
  const passwd *pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}
gid_t nogroup_gid() {
  const group *gr = ::getgrnam("nogroup");
  return gr ? gr->gr_gid : 65534;
}

// Each case prepares `dir` (the file to fix is dir/foo.spec, read with kOld), may act at the last
// moment before the rename, and states what must be true afterwards.
struct FaultCase {
  std::string name;
  std::function<void(const TempDir &)> prepare;
  std::string path = "foo.spec"; // relative to dir, as --fix is given it
  // Whether replace_file must report that it wrote the new text.
  bool written;
  std::string message; // a part of the message; empty: none
  // Installed as ReplaceHooks::before_commit, so it runs after the new content is prepared and
  // before the rename; null means nothing interferes.
  std::function<void(const TempDir &)> last_moment;
  // Null skips the case's own checks; the loop still checks descriptors, the result and the
  // directory listing.
  std::function<void(const TempDir &)> verify;
};

TEST(Replace, FaultTable) {
  const std::vector<FaultCase> cases = {
      {"plain file: new content, mode kept",
       [](const TempDir &d) {
         write_file(d / "foo.spec", std::string(kOld));
         ::chmod((d / "foo.spec").c_str(), 0604);
       },
       "foo.spec", true, "", nullptr,
       [](const TempDir &d) {
         EXPECT_EQ(read_file(d / "foo.spec"), kNew);
         EXPECT_EQ(stat_of(d / "foo.spec").st_mode & 07777, 0604u);
       }},
      {"saved by the editor after the read",
       [](const TempDir &d) { write_file(d / "foo.spec", "Name: saved\n"); }, "foo.spec", false,
       "changed since it was read", nullptr,
       [](const TempDir &d) { EXPECT_EQ(read_file(d / "foo.spec"), "Name: saved\n"); }},
      {"saved by the editor while the new file was written",
       [](const TempDir &d) { write_file(d / "foo.spec", std::string(kOld)); }, "foo.spec", false,
       "changed since it was read",
       [](const TempDir &d) {
         // Same length as the old text: only the content tells.
         std::string saved(kOld);
         // Changing one byte keeps the length, so a check on size alone would miss this save.
         saved[0] = 'X';
         write_file(d / "foo.spec", saved);
       },
       [](const TempDir &d) { EXPECT_EQ(read_file(d / "foo.spec")[0], 'X'); }},
      {"saved by the editor through a rename, same text",
       [](const TempDir &d) { write_file(d / "foo.spec", std::string(kOld)); }, "foo.spec", false,
       "changed since it was read",
       [](const TempDir &d) {
         // The rename puts a new inode under the same name with identical text, so this is only
         // caught if replace_file notices that the file itself was swapped, not from the content.
         write_file(d / "saved", std::string(kOld));
         ::rename((d / "saved").c_str(), (d / "foo.spec").c_str());
       },
       [](const TempDir &d) { EXPECT_EQ(read_file(d / "foo.spec"), kOld); }},
      {"permissions changed while the new file was written",
       [](const TempDir &d) { write_file(d / "foo.spec", std::string(kOld)); }, "foo.spec", false,
       "changed since it was read",
       [](const TempDir &d) { ::chmod((d / "foo.spec").c_str(), 0600); },
       [](const TempDir &d) {
         // Only the mode changed, yet the write is refused and the mode set by the chmod stays.
         EXPECT_EQ(read_file(d / "foo.spec"), kOld);
         EXPECT_EQ(stat_of(d / "foo.spec").st_mode & 07777, 0600u);
       }},
      {"symbolic link: the target is fixed, the link stays",
       [](const TempDir &d) {
         fs::create_directory(d / "real");
         write_file(d / "real/foo.spec", std::string(kOld));
         ::chmod((d / "real/foo.spec").c_str(), 0640);
         // A relative target is resolved from the link's own directory, so link.spec points at
         // real/foo.spec.
         fs::create_symlink("real/foo.spec", d / "link.spec");
       },
       "link.spec", true, "", nullptr,
       [](const TempDir &d) {
         EXPECT_TRUE(fs::is_symlink(d / "link.spec"));
         EXPECT_EQ(fs::read_symlink(d / "link.spec"), "real/foo.spec");
         EXPECT_EQ(read_file(d / "real/foo.spec"), kNew);
         EXPECT_EQ(stat_of(d / "real/foo.spec").st_mode & 07777, 0640u);
         // The replacement is made beside the target, inside real, and must leave nothing else
         // there.
         EXPECT_EQ(names_in(d / "real"), std::vector<std::string>{"foo.spec"});
       }},
      {"dangling symbolic link",
       [](const TempDir &d) { fs::create_symlink("gone.spec", d / "foo.spec"); }, "foo.spec", false,
       "cannot resolve", nullptr,
       [](const TempDir &d) { EXPECT_TRUE(fs::is_symlink(d / "foo.spec")); }},
      {"hard link: refused, both names keep the same text",
       [](const TempDir &d) {
         write_file(d / "foo.spec", std::string(kOld));
         fs::create_hard_link(d / "foo.spec", d / "other.spec");
       },
       "foo.spec", false, "has 2 hard links", nullptr,
       [](const TempDir &d) {
         EXPECT_EQ(read_file(d / "foo.spec"), kOld);
         EXPECT_EQ(read_file(d / "other.spec"), kOld);
         // Both names still share one inode, so the link was never split by writing a new file
         // under one name.
         EXPECT_EQ(stat_of(d / "foo.spec").st_nlink, 2u);
       }},
      {"read-only file (refused even for root)",
       [](const TempDir &d) {
         write_file(d / "foo.spec", std::string(kOld));
         ::chmod((d / "foo.spec").c_str(), 0444);
       },
       "foo.spec", false, "read-only", nullptr,
       [](const TempDir &d) {
         EXPECT_EQ(read_file(d / "foo.spec"), kOld);
         EXPECT_EQ(stat_of(d / "foo.spec").st_mode & 07777, 0444u);
       }},
      {"a FIFO is not waited on",
       [](const TempDir &d) { ASSERT_EQ(::mkfifo((d / "foo.spec").c_str(), 0644), 0); }, "foo.spec",
       false, "not a regular file", nullptr, nullptr},
      {"extended attributes are carried over",
       [](const TempDir &d) {
         write_file(d / "foo.spec", std::string(kOld));
         // A user.* attribute can be set by the file's owner, so this case needs no root.
         set_xattr(d / "foo.spec", "user.origin", "upstream");
       },
       "foo.spec", true, "", nullptr,
       [](const TempDir &d) {
         EXPECT_EQ(read_file(d / "foo.spec"), kNew);
         EXPECT_EQ(xattrs_of(d / "foo.spec"),
                   (std::map<std::string, std::string>{{"user.origin", "upstream"}}));
       }},
  };
  // Each case gets a fresh TempDir, so no case sees files left by another.
  for (const FaultCase &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    ReplaceHooks hooks;
    if (c.last_moment)
      hooks.before_commit = [&] { c.last_moment(dir); };
    // Taken after prepare, so the case's own files are the baseline and only files left by
    // replace_file show as a difference.
    const auto before = names_in(dir.path());
    // Counting descriptors before and after catches any path, refusals included, that returns
    // without closing what it opened.
    const std::size_t open_before = open_descriptors();
    const ReplaceResult r = replace_file(dir / c.path, kOld, kNew, hooks);
    EXPECT_EQ(open_descriptors(), open_before) << "a descriptor was left open";
    EXPECT_EQ(r.written, c.written) << r.message;
    // An empty expected message means a successful write must also report nothing.
    if (c.message.empty())
      EXPECT_EQ(r.message, "");
    else
      EXPECT_THAT(r.message, HasSubstr(c.message));
    if (c.verify)
      c.verify(dir);
    EXPECT_EQ(names_in(dir.path()), before) << "a temporary file was left behind";
  }
}

// Every test is skipped unless the effective uid is 0, since giving a file to another owner and
// setting trusted.* attributes both need root; each test gets its own TempDir.
class ReplaceAsRoot : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root (CI runs as root)";
  }
  TempDir dir;
};

// The report's case: root fixes a nobody:nogroup 0640 file that has an ACL. The file must stay
// nobody's, with its mode, its ACL and its other attributes.
TEST_F(ReplaceAsRoot, KeepsOwnerGroupModeAndAcl) {
  const std::string file = dir / "foo.spec";
  write_file(file, std::string(kOld));
  ASSERT_EQ(::chown(file.c_str(), nobody_uid(), nogroup_gid()), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // The ACL has a named-user entry, so the mode bits alone cannot express it and it must survive
  // as an attribute.
  set_xattr(file, "system.posix_acl_access",
            acl({{kUserObj, 6, kNoId},
                 {kUser, 4, 4242},
                 {kGroupObj, 4, kNoId},
                 {kMask, 4, kNoId},
                 {kOther, 0, kNoId}}));
  set_xattr(file, "user.origin", "upstream");
  set_xattr(file, "trusted.note", "root only");
  // Snapshot of the three attributes, compared against the file after the write.
  const auto xattrs = xattrs_of(file);
  ASSERT_EQ(xattrs.size(), 3u);

  const ReplaceResult r = replace_file(file, kOld, kNew);
  ASSERT_TRUE(r.written) << r.message;
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(read_file(file), kNew);
  const struct stat st = stat_of(file);
  EXPECT_EQ(st.st_uid, nobody_uid());
  EXPECT_EQ(st.st_gid, nogroup_gid());
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(xattrs_of(file), xattrs);
}

// A folder with a default ACL gives every new file an ACL; the fixed file must not get one that
// the original did not have.
TEST_F(ReplaceAsRoot, DoesNotTakeTheFoldersDefaultAcl) {
  // A default ACL on the directory makes files created in it inherit an access ACL.
  set_xattr(dir.path(), "system.posix_acl_default",
            acl({{kUserObj, 7, kNoId},
                 {kUser, 7, 4242},
                 {kGroupObj, 5, kNoId},
                 {kMask, 7, kNoId},
                 {kOther, 5, kNoId}}));
  const std::string file = dir / "foo.spec";
  write_file(file, std::string(kOld));
  // Removes the inherited access ACL so that the file starts with none, the state the replacement
  // must reproduce.
  ASSERT_EQ(::removexattr(file.c_str(), "system.posix_acl_access"), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

  const ReplaceResult r = replace_file(file, kOld, kNew);
  ASSERT_TRUE(r.written) << r.message;
  EXPECT_EQ(read_file(file), kNew);
  // The new file created in the folder would inherit an ACL from the default, so it must have been
  // removed again.
  EXPECT_TRUE(xattrs_of(file).empty());
  EXPECT_EQ(stat_of(file).st_mode & 07777, 0644u);
}

// A user who may write a group-writable file of root's in a shared folder could rename over it,
// but the file would then belong to that user: refused.
TEST_F(ReplaceAsRoot, RefusesWhenTheOwnerCannotBeKept) {
  // World-writable folder, so the unprivileged child is allowed to create and rename files in it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string file = dir / "foo.spec";
  write_file(file, std::string(kOld));
  ASSERT_EQ(::chown(file.c_str(), 0, nogroup_gid()), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);

  // The child drops to nobody and nogroup; the group-write bit lets it write the file, yet the
  // replacement must be refused because a new file would belong to nobody instead of root.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Supplementary groups and the gid are dropped before the uid, because once the uid is no
    // longer 0 the process cannot change them; exit 3 marks a failed drop, apart from 1 for a
    // wrong result.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup_gid()) != 0 || ::setuid(nobody_uid()) != 0)
      ::_exit(3);
    const ReplaceResult r = replace_file(file, kOld, kNew);
    ::_exit(!r.written && r.message.find("cannot keep its owner") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit 0 means the child saw the refusal with the expected message.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(file), kOld);
  EXPECT_EQ(stat_of(file).st_uid, 0u);
  // The refused attempt left no temporary file in the folder.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"foo.spec"});
}

} // namespace
} // namespace quillet::testing
