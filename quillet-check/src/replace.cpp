#include "replace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "util/unique_fd.h"

namespace quillet::check {
namespace {

std::string error_text(int err) { return std::strerror(err); }

int open_regular(const std::string &path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

/// Whether the file behind `fd` holds exactly `expected`, reading at most one byte more.
/// Absent (errno set) when reading fails.
std::optional<bool> holds(int fd, std::string_view expected) {
  std::string buffer(std::size_t{64} * 1024, '\0');
  std::size_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return std::nullopt;
    }
    if (n == 0)
      return at == expected.size();
    const auto got = static_cast<std::size_t>(n);
    if (at + got > expected.size() ||
        std::string_view(buffer.data(), got) != expected.substr(at, got))
      return false;
    at += got;
  }
}

bool same_time(const timespec &a, const timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

/// Nothing about the file changed between the two looks: same inode, content times, owner,
/// mode and link count (a change of attributes or ACL moves the change time too).
bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mode == b.st_mode && a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
         a.st_nlink == b.st_nlink && same_time(a.st_mtim, b.st_mtim) &&
         same_time(a.st_ctim, b.st_ctim);
}

/// The names of the extended attributes of `fd`; absent (errno set) when they cannot be listed.
/// A file system without extended attributes has none.
std::optional<std::vector<std::string>> xattr_names(int fd) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0)
      return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got < 0) {
      if (errno == ERANGE)
        continue; // grew in between
      return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', at);
      if (end == std::string::npos)
        break;
      if (end > at)
        names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
  errno = ERANGE;
  return std::nullopt;
}

std::optional<std::string> xattr_value(int fd, const std::string &name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0)
      return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got < 0) {
      if (errno == ERANGE)
        continue;
      return std::nullopt;
    }
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
  errno = ERANGE;
  return std::nullopt;
}

/// Gives `to` exactly the extended attributes of `from` (the access ACL is one of them): copies
/// every one and removes those that `to` got on its own, such as an ACL inherited from the
/// folder's default ACL. Returns the message of the first failure.
std::optional<std::string> copy_xattrs(int from, int to) {
  auto names = xattr_names(from);
  if (!names)
    return "cannot list its extended attributes: " + error_text(errno);
  for (const std::string &name : *names) {
    auto value = xattr_value(from, name);
    if (!value) {
      if (errno == ENODATA)
        continue; // removed in between; the final check sees the change
      return "cannot read extended attribute '" + name + "': " + error_text(errno);
    }
    if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
      return "cannot keep extended attribute '" + name + "': " + error_text(errno);
  }
  auto own = xattr_names(to);
  if (!own)
    return "cannot list extended attributes of the new file: " + error_text(errno);
  for (const std::string &name : *own) {
    bool wanted = false;
    for (const std::string &n : *names)
      wanted = wanted || n == name;
    if (!wanted && ::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
      return "cannot drop extended attribute '" + name +
             "' from the new file: " + error_text(errno);
  }
  return std::nullopt;
}

bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

ReplaceResult refused(std::string message) { return {false, std::move(message)}; }

constexpr std::string_view kChanged = "changed since it was read; not fixed";

} // namespace

ReplaceResult replace_file(const std::string &path, std::string_view expected,
                           std::string_view replacement, const ReplaceHooks &hooks) {
  // Work on the file itself, wherever symbolic links lead: the new file is made beside it and
  // renamed over it, so a link stays a link and still leads to the fixed file.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved)
    return refused("cannot resolve: " + error_text(errno));
  const std::string target = resolved.get();

  UniqueFd file(open_regular(target));
  if (!file)
    return refused("cannot open: " + error_text(errno));
  struct stat before {};
  if (::fstat(file.get(), &before) != 0)
    return refused("cannot examine: " + error_text(errno));
  if (!S_ISREG(before.st_mode))
    return refused("not a regular file; not fixed");
  if (before.st_nlink > 1)
    return refused("has " + std::to_string(before.st_nlink) +
                   " hard links; not fixed, since the other names would keep the old text");
  if ((before.st_mode & 0222) == 0)
    return refused("is read-only; not fixed");
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return refused("is not writable: " + error_text(errno) + "; not fixed");
  {
    const auto same = holds(file.get(), expected);
    if (!same)
      return refused("cannot read: " + error_text(errno));
    if (!*same)
      return refused(std::string(kChanged));
  }

  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  std::string base = target.substr(slash + 1);
  if (base.size() > NAME_MAX - 32)
    base.resize(NAME_MAX - 32);
  std::string temp = folder + (folder == "/" ? "" : "/") + "." + base + ".quillet-XXXXXX";
  UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out)
    return refused("cannot create a file beside it: " + error_text(errno));
  bool keep_temp = false;
  struct Cleanup {
    const std::string &path;
    const bool &keep;
    ~Cleanup() {
      if (!keep)
        ::unlink(path.c_str());
    }
  } cleanup{temp, keep_temp};

  if (!write_all(out.get(), replacement))
    return refused("cannot write: " + error_text(errno));
  struct stat made {};
  if (::fstat(out.get(), &made) != 0)
    return refused("cannot examine the new file: " + error_text(errno));
  if ((made.st_uid != before.st_uid || made.st_gid != before.st_gid) &&
      ::fchown(out.get(), before.st_uid, before.st_gid) != 0)
    return refused("cannot keep its owner and group (" + std::to_string(before.st_uid) + ":" +
                   std::to_string(before.st_gid) + "): " + error_text(errno) + "; not fixed");
  if (auto problem = copy_xattrs(file.get(), out.get()))
    return refused(*problem + "; not fixed");
  // After the owner (a change of owner clears the set-id bits) and after the ACL (which carries
  // the group bits as its mask): the mode ends up exactly as it was.
  if (::fchmod(out.get(), before.st_mode & 07777) != 0)
    return refused("cannot keep its mode: " + error_text(errno) + "; not fixed");
  if (::fsync(out.get()) != 0 || out.close() != 0)
    return refused("cannot write: " + error_text(errno));

  if (hooks.before_commit)
    hooks.before_commit();

  // The last look, as close to the rename as it gets: the path still names the same, unchanged
  // inode with the same content. A save that lands after this moment is not detected.
  {
    UniqueFd now(open_regular(target));
    struct stat after {};
    if (!now || ::fstat(now.get(), &after) != 0 || !same_file(before, after))
      return refused(std::string(kChanged));
    const auto same = holds(now.get(), expected);
    if (!same)
      return refused("cannot read: " + error_text(errno));
    if (!*same)
      return refused(std::string(kChanged));
  }
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int dir_error = dir ? 0 : errno;
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return refused("cannot write: " + error_text(errno));
  keep_temp = true;
  // The rename is durable only once the folder is on disk too. The new content is in place
  // either way, so a failure here is reported without undoing anything.
  if (!dir)
    return {true,
            "written, but its folder could not be opened to sync it: " + error_text(dir_error)};
  if (::fsync(dir.get()) != 0)
    return {true, "written, but its folder could not be synced: " + error_text(errno)};
  return {true, {}};
}

} // namespace quillet::check
