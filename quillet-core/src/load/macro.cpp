// Reading macro definition files: the directory walk over a profile's paths, the splitting of
// one file into definitions, and the name and body of a definition.
#include "load/macro.h"

#include <cerrno>
#include <ostream>
#include <set>
#include <unistd.h>

#include "file/find.h"
#include "file/read.h"
#include "util/path.h"
#include "util/position.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

std::string_view first_line(std::string_view text) { return line_at(text, 0).text; }

} // namespace

namespace loader {

// Takes the first line's first word after leading "%" signs and cuts it at its last "(". "%%foo(x)
// body" gives "foo", "%_libdir /usr/lib" gives "_libdir", and a word starting with "(" gives "".
std::string name(std::string_view text) {
  std::string_view line = first_line(text);
  while (!line.empty() && line.front() == '%')
    line.remove_prefix(1);
  line = utf8::trim_start(line);
  std::size_t end = 0;
  while (end < line.size() && utf8::space_at(line, end) == 0)
    end += utf8::char_len(line, end);
  std::string_view word = line.substr(0, end);
  // The last "(" is used, so "a(b(" gives "a(b".
  const std::size_t paren = word.rfind('(');
  if (paren != std::string_view::npos)
    word = word.substr(0, paren);
  return std::string(word);
}

// The split offset found in the first line also indexes `text`, because that line starts at 0.
// "%_bindir\t/usr/bin" splits at 8 and gives "/usr/bin". When the first line has no blank, the
// body is the trimmed later lines, or empty for a one-line definition.
std::string strip(std::string_view text) {
  const std::string_view line = first_line(text);
  std::size_t split = line.find_first_of(" \t\n\f\r");
  if (split == std::string_view::npos)
    split = line.size();
  const std::string_view body = utf8::trim_start(text.substr(split));
  std::string out;
  out.reserve(body.size());
  // Every tab in the body is widened, not just leading ones.
  for (const char c : body) {
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Definition> DefinitionReader::feed(std::string_view line) {
  // Every line fed is counted, comments and blanks included, so ranges match the file. The count
  // is 1-based here, and ranges subtract 1 to be 0-based.
  ++line_number_;
  const std::string_view trimmed = utf8::trim(line);
  // A "#" line counts as a comment only outside braces; inside braces it belongs to the body.
  if (depth_ == 0 && !trimmed.empty() && trimmed.front() == '#')
    return std::nullopt;
  if (trimmed.empty() && !started_)
    return std::nullopt;
  if (!started_) {
    started_ = true;
    start_line_ = line_number_ - 1;
  }
  if (!text_.empty())
    text_ += '\n';
  text_ += line;
  // Braces are counted raw, with no escaping or quoting. A "}" at depth 0 is ignored, so `depth_`
  // never wraps below zero.
  for (const char c : line) {
    if (c == '{') {
      ++depth_;
    } else if (c == '}' && depth_ > 0) {
      --depth_;
    }
  }
  if (depth_ > 0)
    return std::nullopt;
  // A trailing backslash continues the definition. A carriage return right after it is dropped
  // from the stored text, while the backslash stays.
  if (!trimmed.empty() && trimmed.back() == '\\') {
    if (!text_.empty() && text_.back() == '\r')
      text_.pop_back();
    return std::nullopt;
  }
  std::optional<Definition> result;
  // A definition with an empty name yields nothing, but its lines are still consumed by the reset
  // below.
  std::string macro_name = name(text_);
  if (!macro_name.empty()) {
    const auto length = static_cast<std::uint32_t>(macro_name.size());
    result = Definition{std::move(macro_name), strip(text_),
                        Range{{start_line_, 0}, {line_number_ - 1, length}}};
  }
  text_.clear();
  started_ = false;
  depth_ = 0;
  return result;
}

std::error_code read(const fs::path &path, Macroses &table) {
  std::error_code ec;
  const UniqueFd fd = file::open_for_reading(path, ec);
  if (!fd)
    return ec;

  DefinitionReader reader;
  std::optional<std::string> uri;
  std::string line;
  // The validation is incremental, so each byte of a long line is checked once as chunks arrive,
  // not rescanned.
  std::size_t checked = 0; // bytes of `line` known to be well-formed UTF-8
  // A carriage return is part of the line end only right before a line feed.
  const auto take_line = [&](bool ended_by_feed) -> std::error_code {
    // The unchecked tail is validated again here. A sequence that looked cut off at a chunk end
    // must be complete once the line ends.
    if (file::utf8_prefix(std::string_view(line).substr(checked), nullptr) != line.size() - checked)
      return std::make_error_code(std::errc::illegal_byte_sequence);
    std::string_view text = line;
    if (ended_by_feed && !text.empty() && text.back() == '\r')
      text.remove_suffix(1);
    if (auto definition = reader.feed(text)) {
      // The URI is computed once per file, at the first definition, so a file without definitions
      // never needs one; failing to get it ends the read.
      if (!uri) {
        std::error_code uri_ec;
        uri = to_uri(path, uri_ec);
        if (!uri)
          return uri_ec;
      }
      table.from_conf(std::move(definition->name), *uri, std::move(definition->body),
                      definition->range);
    }
    line.clear();
    checked = 0;
    return {};
  };

  char buffer[8192];
  std::size_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      ec.assign(errno, std::generic_category());
      break;
    }
    if (got == 0) {
      // A last line with no line feed is still fed, and its carriage return is kept.
      if (!line.empty())
        ec = take_line(false);
      break;
    }
    // The size is what was read, not what the file system tells: files under /proc report 0.
    total += static_cast<std::size_t>(got);
    // The limit is checked per chunk against bytes actually read. Lines taken from earlier chunks
    // already sit in the table when it trips.
    if (total > max_file_size) {
      ec = std::make_error_code(std::errc::file_too_large);
      break;
    }
    std::string_view chunk(buffer, static_cast<std::size_t>(got));
    while (!chunk.empty() && !ec) {
      const std::size_t feed = chunk.find('\n');
      if (feed == std::string_view::npos) {
        line.append(chunk);
        // Check as the line grows, so a binary file fails at its first bad byte.
        bool cut_short = false;
        const std::size_t valid =
            file::utf8_prefix(std::string_view(line).substr(checked), &cut_short);
        // An incomplete sequence at the chunk end is tolerated. `valid` stops before it, so
        // `checked` does too, and it is checked again with the next chunk; "Д" split after its
        // 0xD0 sets `cut_short`.
        if (checked + valid != line.size() && !cut_short)
          ec = std::make_error_code(std::errc::illegal_byte_sequence);
        checked += valid;
        break;
      }
      line.append(chunk.substr(0, feed));
      // The +1 skips the line feed itself.
      chunk.remove_prefix(feed + 1);
      ec = take_line(true);
    }
    if (ec)
      break;
  }
  return ec;
}

} // namespace loader

bool load(const Macros &macros, Macroses &table, std::ostream &err) {
  // Files are deduplicated by path text, so one listed twice or reached from two entries is read
  // once, at its first occurrence. The same file spelled differently is read twice.
  std::set<std::string> seen;
  for (const std::string &entry : macros.path) {
    std::error_code ec;
    // An empty filter reads every regular file. A failing entry returns at once, and later entries
    // are not visited.
    const auto files = file::find(fs::path(entry), "", err, ec);
    if (!files)
      return false;
    for (const fs::path &file : *files) {
      if (!seen.insert(file.native()).second)
        continue;
      // A failed file is reported and loading goes on with the next one.
      if (const std::error_code read_ec = loader::read(file, table))
        file::report(err, "Ошибка чтения ", file, read_ec);
    }
  }
  return true;
}

} // namespace quillet
