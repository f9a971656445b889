// Locating, creating and reading config.toml; the once-only process-wide value.
#include "config/config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include <toml++/toml.h>

#include "file/read.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace quillet::config {

namespace {

namespace fs = std::filesystem;

/// Larger files are treated as unreadable: a configuration of this size is no configuration.
constexpr std::size_t kMaxConfigBytes = 16u << 20;

/// Deepest nesting of tables and arrays that a configuration may have. The TOML reader and the
/// destruction of what it builds recurse once per level, so a deeper text could exhaust the
/// stack; real configurations stay under five levels.
constexpr std::size_t kMaxNesting = 64;

// --- reading ---------------------------------------------------------------------------------

/// Whether no table or array in `text` lies more than `limit` levels deep, counted before parsing:
/// every part of a dotted key in a table header, of a dotted key before "=", and every open
/// bracket or brace of a value adds a level. Strings and comments are skipped. An unfinished
/// string or bracket ends the scan; the parser then rejects the text.
bool nesting_within(std::string_view text, std::size_t limit) {
  struct Open {
    char bracket;
    std::size_t key_levels; // levels added by the dotted key being read or assigned in it
  };
  std::vector<Open> open;
  std::size_t header = 0;  // levels of the last table header
  std::size_t top_key = 0; // dotted key levels of the current top-level key
  std::size_t depth = 0;   // header + top_key + open.size() + every open's key_levels
  bool expect_key = true;  // at a key: line start (top level) or after "{" or ","
  bool line_start = true;
  const auto key_levels = [&]() -> std::size_t & {
    return open.empty() ? top_key : open.back().key_levels;
  };
  const auto skip_string = [&](std::size_t &i) {
    const char quote = text[i];
    const bool triple = text.compare(i, 3, std::string(3, quote)) == 0;
    i += triple ? 3 : 1;
    while (i < text.size()) {
      if (quote == '"' && text[i] == '\\') {
        i += 2;
        continue;
      }
      if (triple ? text.compare(i, 3, std::string(3, quote)) == 0 : text[i] == quote) {
        i += triple ? 3 : 1;
        return;
      }
      if (!triple && text[i] == '\n')
        return;
      ++i;
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '\n') {
      if (open.empty()) {
        depth -= top_key;
        top_key = 0;
        expect_key = true;
      }
      line_start = true;
      ++i;
      continue;
    }
    if (c == '#') {
      const std::size_t feed = text.find('\n', i);
      i = feed == std::string_view::npos ? text.size() : feed;
      continue;
    }
    if (line_start && open.empty() && c == '[') {
      // Table header: [a.b.c] or [[a.b.c]].
      depth -= header;
      header = 1;
      ++i;
      if (i < text.size() && text[i] == '[') {
        ++header;
        ++i;
      }
      while (i < text.size() && text[i] != ']' && text[i] != '\n') {
        if (text[i] == '"' || text[i] == '\'') {
          skip_string(i);
          continue;
        }
        header += text[i] == '.';
        ++i;
      }
      depth += header;
      if (depth > limit)
        return false;
      while (i < text.size() && text[i] == ']')
        ++i;
      line_start = false;
      continue;
    }
    line_start = false;
    if (c == '"' || c == '\'') {
      skip_string(i);
      continue;
    }
    if (expect_key) {
      if (c == '.') {
        ++key_levels();
        if (++depth > limit)
          return false;
      } else if (c == '=') {
        expect_key = false;
      } else if (c == '}' && !open.empty()) {
        depth -= open.back().key_levels + 1;
        open.pop_back();
        expect_key = false;
      }
      ++i;
      continue;
    }
    if (c == '[' || c == '{') {
      open.push_back({c, 0});
      if (++depth > limit)
        return false;
      expect_key = c == '{';
    } else if ((c == ']' || c == '}') && !open.empty()) {
      depth -= open.back().key_levels + 1;
      open.pop_back();
    } else if (c == ',' && !open.empty() && open.back().bracket == '{') {
      depth -= open.back().key_levels;
      open.back().key_levels = 0;
      expect_key = true;
    }
    ++i;
  }
  return true;
}

/// Thrown inside the mapping when a value has the wrong type; caught by `parse`.
struct WrongType {};

const toml::table *as_table(const toml::node *node) {
  if (node == nullptr)
    return nullptr;
  const toml::table *table = node->as_table();
  if (table == nullptr)
    throw WrongType{};
  return table;
}

std::string read_string(const toml::table &table, std::string_view key) {
  const toml::node *node = table.get(key);
  if (node == nullptr)
    return {};
  const auto *value = node->as_string();
  if (value == nullptr)
    throw WrongType{};
  return value->get();
}

std::vector<std::string> string_list(const toml::array &array) {
  std::vector<std::string> out;
  out.reserve(array.size());
  for (const toml::node &element : array) {
    const auto *value = element.as_string();
    if (value == nullptr)
      throw WrongType{};
    out.push_back(value->get());
  }
  return out;
}

std::vector<std::string> read_strings(const toml::table &table, std::string_view key) {
  const toml::node *node = table.get(key);
  if (node == nullptr)
    return {};
  const toml::array *array = node->as_array();
  if (array == nullptr)
    throw WrongType{};
  return string_list(*array);
}

std::vector<Node> read_nodes(const toml::table &table, std::string_view key) {
  const toml::node *node = table.get(key);
  if (node == nullptr)
    return {};
  const toml::array *array = node->as_array();
  if (array == nullptr)
    throw WrongType{};
  std::vector<Node> out;
  out.reserve(array->size());
  for (const toml::node &element : *array) {
    if (const auto *text = element.as_string()) {
      out.emplace_back(text->get());
    } else if (const auto *group = element.as_array()) {
      out.emplace_back(string_list(*group));
    } else {
      throw WrongType{};
    }
  }
  return out;
}

Profile read_profile(const toml::table &table) {
  Profile profile;
  if (const toml::table *maintainer = as_table(table.get("maintainer"))) {
    profile.maintainer.name = read_string(*maintainer, "name");
    profile.maintainer.mail = read_string(*maintainer, "mail");
  }
  profile.plugins = read_strings(table, "plugins");
  if (const toml::table *macros = as_table(table.get("macros"))) {
    profile.macros.path = read_strings(*macros, "path");
    profile.macros.skip = read_strings(*macros, "skip");
  }
  if (const toml::table *tags = as_table(table.get("tags"))) {
    profile.tags.order = read_nodes(*tags, "order");
    profile.tags.mandatory = read_strings(*tags, "mandatory");
  }
  return profile;
}

} // namespace

std::optional<fs::path> config_file(const char *xdg_config_home, const char *home) {
  fs::path base;
  if (xdg_config_home != nullptr && *xdg_config_home != '\0' &&
      fs::path(xdg_config_home).is_absolute()) {
    base = xdg_config_home;
  } else if (home != nullptr && *home != '\0') {
    base = fs::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "quillet-workspace" / "config.toml";
}

std::optional<fs::path> config_file() {
  const char *home = std::getenv("HOME");
  std::string from_passwd;
  if (home == nullptr || *home == '\0') {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd *result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr) {
      from_passwd = result->pw_dir;
    }
    home = from_passwd.c_str();
  }
  return config_file(std::getenv("XDG_CONFIG_HOME"), home);
}

std::optional<Config> parse(std::string_view text) {
  if (!nesting_within(text, kMaxNesting))
    return std::nullopt;
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error &) {
    return std::nullopt;
  }
  try {
    const toml::node *profiles = root.get("profile");
    if (profiles == nullptr)
      return Config::make_default();
    const toml::table *table = as_table(profiles);
    Config config;
    for (const auto &[name, value] : *table) {
      const toml::table *entry = value.as_table();
      if (entry == nullptr)
        throw WrongType{};
      config.profile.emplace(std::string(name.str()), read_profile(*entry));
    }
    return config;
  } catch (const WrongType &) {
    return std::nullopt;
  }
}

std::string_view default_file() {
  // The built-in configuration written out, a table's plain values before its sub-tables and
  // keys in the order of the fields.
  static constexpr std::string_view kText = R"toml([profile.default]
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
)toml";
  return kText;
}

Config init(const fs::path &file) {
  std::error_code ec;
  (void)fs::status(file, ec);
  if (ec) {
    fs::create_directories(file.parent_path(), ec);
    const std::string_view text = default_file();
    // Only a new file: never through a symbolic link (a dangling one included), never over a
    // file that appeared meanwhile.
    UniqueFd fd;
    do {
      fd.reset(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      0644));
    } while (!fd && errno == EINTR);
    if (fd) {
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          break;
        done += static_cast<std::size_t>(n);
      }
    }
  }
  const std::optional<std::string> text = file::read_all(file, kMaxConfigBytes);
  if (!text || !utf8::is_valid(*text))
    return Config::make_default();
  return parse(*text).value_or(Config::make_default());
}

const Config &load() {
  static const Config config = [] {
    const std::optional<fs::path> file = config_file();
    if (!file) {
      std::cerr << "Не удалось определить директорию для конфига\n";
      return Config::make_default();
    }
    return init(*file);
  }();
  return config;
}

} // namespace quillet::config
