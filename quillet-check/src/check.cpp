#include "check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/status/status.h"
#include "util/edit.h"
#include "util/uri.h"

namespace quillet::check {
namespace {

// Titles of the code actions that --fix applies: the whole-document layout, all tags at once,
// and the license header. The per-tag actions are covered by the all-tags one.
constexpr std::string_view kFixTitles[] = {
    "Выровнять все теги",
    "Привести документ к стандарту (4 пробела, LF, без хвостов)",
    "Обновить лицензионный заголовок",
};

Status analyse(const std::string &uri, const std::string &text, const Setup &setup) {
  Status status = Status::lsp(setup.profile, setup.macros);
  status.update(uri, text);
  return status;
}

std::optional<std::string> read_file(const std::string &path, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return std::move(buffer).str();
}

/// Writes `text` beside `path` and renames it over `path`, keeping the file's permissions.
std::optional<std::string> write_atomically(const std::string &path, const std::string &text) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::string(std::strerror(errno));
  std::string tmp = path + ".quillet-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0)
    return std::string(std::strerror(errno));
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::string(std::strerror(err));
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0 || ::fsync(fd) != 0)
    return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::string(std::strerror(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::string(std::strerror(err));
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> fix_text(const std::string &uri, const std::string &text,
                                    const Setup &setup) {
  std::string current = text;
  // Each round applies one action and analyses again, so edits never meet stale positions.
  // The formatting checks settle after one action each; the bound only guards against a fix
  // that would not settle.
  for (int round = 0; round < 8; ++round) {
    const Status status = analyse(uri, current, setup);
    const CodeAction *action = nullptr;
    for (std::string_view title : kFixTitles) {
      for (const CodeAction &candidate : status.dynamic.actions)
        if (candidate.title == title) {
          action = &candidate;
          break;
        }
      if (action)
        break;
    }
    if (!action)
      return current;
    const std::span<const TextEdit> edits = status.dynamic.edits_of(*action);
    auto next = apply_edits(current, std::vector<TextEdit>(edits.begin(), edits.end()));
    if (!next)
      return std::nullopt;
    if (*next == current)
      return current;
    current = std::move(*next);
  }
  return current;
}

FileResult check_file(const std::string &path, const Setup &setup, FixMode mode) {
  FileResult result;
  result.path = path;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  result.uri = uri::from_path(ec ? std::filesystem::path(path) : absolute.lexically_normal());

  std::string error;
  auto text = read_file(path, error);
  if (!text) {
    result.error = "cannot read: " + error;
    return result;
  }
  result.text = std::move(*text);

  if (mode != FixMode::None) {
    auto fixed = fix_text(result.uri, result.text, setup);
    if (!fixed) {
      result.error = "fixes do not apply; file left untouched";
    } else if (*fixed != result.text) {
      if (mode == FixMode::Write) {
        if (auto werr = write_atomically(path, *fixed)) {
          result.error = "cannot write: " + *werr;
        } else {
          result.fixed = *fixed;
          result.text = std::move(*fixed);
        }
      } else {
        result.fixed = std::move(*fixed);
      }
    }
  }

  Status status = analyse(result.uri, result.text, setup);
  result.diagnostics = std::move(status.dynamic.diagnostics);
  std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                   [](const Diagnostic &a, const Diagnostic &b) {
                     return a.range.start < b.range.start;
                   });
  return result;
}

} // namespace quillet::check
