// Safe whole-file reading and UTF-8 validation.
#include "file/read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::file {

std::size_t utf8_prefix(std::string_view text, bool *cut_short) {
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  const std::size_t n = text.size();
  if (cut_short != nullptr) *cut_short = false;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    const std::size_t have = n - i < len ? n - i : len;
    if (have >= 2 && (s[i + 1] < lo || s[i + 1] > hi)) return i;
    for (std::size_t k = 2; k < have; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i;
    if (have < len) {
      if (cut_short != nullptr) *cut_short = true;
      return i;
    }
    i += len;
  }
  return i;
}

bool is_utf8(std::string_view text) { return utf8_prefix(text, nullptr) == text.size(); }

int open_for_reading(const std::filesystem::path &path, std::error_code &ec, bool regular_only) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec.assign(errno, std::generic_category());
    ::close(fd);
    return -1;
  }
  if (regular_only && !S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    ::close(fd);
    return -1;
  }
  ec.clear();
  return fd;
}

std::optional<std::string> read_all(const std::filesystem::path &path, std::size_t limit) {
  std::error_code ec;
  const int fd = open_for_reading(path, ec);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    if (text.size() + static_cast<std::size_t>(got) > limit) {
      ::close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

} // namespace quillet::file
