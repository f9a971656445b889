// Finding the regular files under a macro path entry.
#include "file/find.h"

#include <ostream>
#include <unistd.h>

#include "file/read.h"
#include "util/utf8.h"

namespace quillet::file {

namespace fs = std::filesystem;

namespace {

// Gives the text after the last dot of a file name. A leading dot only, as in ".bashrc", gives no
// extension; "a.tar.gz" gives "gz" and "a." gives an empty one.
std::optional<std::string_view> extension_of(const std::string &file_name) {
  // Here rfind finds the second dot, not index 0, so ".." would otherwise pass with an empty
  // extension.
  if (file_name == "..")
    return std::nullopt;
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return std::nullopt;
  return std::string_view(file_name).substr(dot + 1);
}

/// Returns true when the file is kept; reports an open failure.
void check_file(const fs::path &path, std::string_view filter, std::ostream &err,
                std::vector<fs::path> &out) {
  std::error_code ec;
  // A name rejected by the filter comes back with `ec` clear and is dropped silently; only an open
  // failure sets `ec` and gets reported.
  if (auto readable = is_file_readable(path, filter, ec)) {
    out.push_back(std::move(*readable));
  } else if (ec) {
    report(err, "Ошибка при чтении файла ", path, ec);
  }
}

void append_hex(std::string &out, unsigned value, bool braces) {
  static constexpr char kDigits[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  if (braces) {
    out += "\\u{";
    if (value >= 0x10)
      out += kDigits[(value >> 4) & 0xF];
    out += kDigits[value & 0xF];
    out += '}';
  } else {
    out += "\\x";
    out += kUpper[(value >> 4) & 0xF];
    out += kUpper[value & 0xF];
  }
}

/// Length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const utf8::Decoded d = utf8::decode(text, i);
  return d.invalid() ? 0 : d.size;
}

} // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A well-formed multibyte sequence is copied unchanged. A byte that starts none is escaped
    // alone, and the scan resumes at the next byte, so "\xC3(" becomes \xC3 followed by "(".
    if (c >= 0x80) {
      const std::size_t len = sequence_length(text, i);
      if (len == 0) {
        append_hex(out, c, false);
        ++i;
      } else {
        out.append(text.substr(i, len));
        i += len;
      }
      // `i` has already moved past the sequence or the byte, so the shared ++i below is skipped.
      continue;
    }
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\0':
      out += "\\0";
      break;
    default:
      // DEL counts as a control character alongside 0x00 to 0x1F.
      if (c < 0x20 || c == 0x7F) {
        append_hex(out, c, true);
      } else {
        out += static_cast<char>(c);
      }
    }
    ++i;
  }
  out += '"';
  return out;
}

void report(std::ostream &err, std::string_view prefix, const fs::path &path,
            const std::error_code &ec) {
  // The path is quoted so a line feed or a stray byte in a file name cannot break the
  // one-line-per-problem output.
  err << prefix << quoted(path.native()) << ": " << ec.message() << '\n';
}

std::optional<fs::path> is_file_readable(const fs::path &path, std::string_view filter,
                                         std::error_code &ec) {
  ec.clear();
  if (!filter.empty()) {
    const std::string file_name = path.filename().native();
    const auto extension = extension_of(file_name);
    // The comparison is byte for byte and case-sensitive. With filter "spec", "a.spec" passes,
    // while "a.SPEC", "spec" and ".spec" are dropped.
    if (!extension || !utf8::is_valid(*extension) || *extension != filter)
      return std::nullopt;
  }
  if (!open_for_reading(path, ec))
    return std::nullopt;
  return path;
}

std::optional<std::vector<fs::path>> find(const fs::path &root, std::string_view filter,
                                          std::ostream &err, std::error_code &ec) {
  // All leading dots go, so ".spec" and "..spec" both filter like "spec".
  while (!filter.empty() && filter.front() == '.')
    filter.remove_prefix(1);
  // status follows a symbolic link at `root`; only this failure makes the whole call fail.
  const fs::file_status status = fs::status(root, ec);
  if (ec)
    return std::nullopt;

  std::vector<fs::path> result;
  if (fs::is_regular_file(status)) {
    check_file(root, filter, err, result);
    return result;
  }

  // The explicit stack keeps deep trees off the call stack. Popping from the back visits the
  // subdirectory found last first.
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    const fs::path directory = std::move(stack.back());
    stack.pop_back();
    std::error_code list_ec;
    fs::directory_iterator it(directory, list_ec);
    // An unlistable directory is reported and skipped; the walk goes on with the rest of the
    // stack.
    if (list_ec) {
      report(err, "Ошибка доступа к директории ", directory, list_ec);
      continue;
    }
    for (; it != fs::directory_iterator(); it.increment(list_ec)) {
      if (list_ec)
        break;
      const fs::path entry = it->path();
      std::error_code meta_ec;
      // symlink_status does not follow links, so a link inside the tree is neither file nor
      // directory here and is skipped, and a cyclic link cannot loop.
      const fs::file_status own = fs::symlink_status(entry, meta_ec);
      if (meta_ec) {
        report(err, "Ошибка метаданных для ", entry, meta_ec);
        continue;
      }
      if (fs::is_regular_file(own)) {
        check_file(entry, filter, err, result);
      } else if (fs::is_directory(own)) {
        stack.push_back(entry);
      }
    }
    // A failed increment ends the listing early; what was found before it stays in `result`.
    if (list_ec)
      report(err, "Ошибка чтения директории ", directory, list_ec);
  }
  return result;
}

} // namespace quillet::file
