// Fuzz target of the configuration reader: TOML text in. Properties: reading never crashes; a
// configuration that was read reads the same from the TOML formatter's rewriting of its text
// (reading depends on the values only, not on how they are written); reading the text from a file
// gives the same configuration as reading it from memory (the built-in default when the text is
// no valid UTF-8 or no valid configuration).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "common.h"
#include "config/config.h"
#include "profile/profile.h"
#include "util/utf8.h"

using namespace quillet;

namespace {

// Levels of tables and arrays in a parsed document. The reader refuses texts nested beyond its
// bound, and the formatter may spell the same nesting with more levels (dotted headers, `[[…]]`),
// so the round trip is only compared well inside that bound.
std::size_t nesting(const toml::node &node) {
  std::size_t deepest = 0;
  if (const toml::table *table = node.as_table()) {
    for (auto &&[key, value] : *table)
      deepest = std::max(deepest, nesting(value));
  } else if (const toml::array *array = node.as_array()) {
    for (const toml::node &value : *array)
      deepest = std::max(deepest, nesting(value));
  } else {
    return 0;
  }
  return deepest + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::optional<Config> parsed = config::parse(text);

  if (parsed && nesting(toml::parse(text)) < 24) {
    std::ostringstream formatted;
    formatted << toml::parse(text); // a table streams through the TOML formatter
    const std::string written = formatted.str();
    const std::optional<Config> again = config::parse(written);
    fuzz::check(again.has_value(), "a written configuration does not read back", written);
    fuzz::check(*again == *parsed, "a configuration changes when written and read back", written);
    const auto names = profile_names(*parsed);
    fuzz::check(names.size() == parsed->profile.size(), "profile names lost or invented");
  }

  const auto file = fuzz::scratch_dir() / "config.toml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const Config from_file = config::init(file);
  const Config expected = utf8::is_valid(text) && parsed ? *parsed : Config::make_default();
  fuzz::check(from_file == expected, "reading from a file differs from reading the text");
  return 0;
}
