// Safe whole-file reading and the well-formed UTF-8 prefix of a line.
#include "file/read.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/utf8.h"

namespace quillet::file {

namespace {

/// Whether `rest` (which starts no well-formed sequence) is the start of one that the end of the
/// text cut off: padding it with continuation bytes completes it. 0x80 suits every position but
/// the second after 0xE0 or 0xF0, 0xA0 every position but the second after 0xED or 0xF4.
bool cut_off(std::string_view rest) {
  if (rest.size() >= 4) {
    return false;
  }
  for (const char pad : {'\x80', '\xA0'}) {
    char buffer[4] = {pad, pad, pad, pad};
    rest.copy(buffer, rest.size());
    const utf8::Decoded d = utf8::decode(std::string_view(buffer, sizeof buffer), 0);
    if (!d.invalid() && d.size > rest.size()) {
      return true;
    }
  }
  return false;
}

} // namespace

std::size_t utf8_prefix(std::string_view text, bool *cut_short) {
  if (cut_short != nullptr)
    *cut_short = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const utf8::Decoded d = utf8::decode(text, i);
    if (d.invalid()) {
      if (cut_short != nullptr)
        *cut_short = cut_off(text.substr(i));
      return i;
    }
    i += d.size;
  }
  return i;
}

UniqueFd open_for_reading(const std::filesystem::path &path, std::error_code &ec) {
  UniqueFd fd;
  do {
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  } while (!fd && errno == EINTR);
  if (!fd) {
    ec.assign(errno, std::generic_category());
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    ec.assign(errno, std::generic_category());
    return UniqueFd();
  }
  if (!S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return UniqueFd();
  }
  ec.clear();
  return fd;
}

std::optional<std::string> read_descriptor(int fd, std::size_t limit, std::error_code &ec) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      ec.assign(errno, std::generic_category());
      return std::nullopt;
    }
    if (got == 0)
      break;
    if (text.size() + static_cast<std::size_t>(got) > limit) {
      ec = std::make_error_code(std::errc::file_too_large);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ec.clear();
  return text;
}

std::optional<std::string> read_all(const std::filesystem::path &path, std::size_t limit,
                                    std::error_code &ec) {
  const UniqueFd fd = open_for_reading(path, ec);
  if (!fd)
    return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
      static_cast<std::uintmax_t>(st.st_size) > limit) {
    ec = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  return read_descriptor(fd.get(), limit, ec);
}

std::optional<std::string> read_all(const std::filesystem::path &path, std::size_t limit) {
  std::error_code ec;
  return read_all(path, limit, ec);
}

} // namespace quillet::file
