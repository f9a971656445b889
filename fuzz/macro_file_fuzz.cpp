// Fuzz target of the macro file reader: file contents in. Properties: reading never crashes;
// the buffered reader of a file yields exactly the definitions that feeding its lines one by one
// yields, up to the first line that is not valid UTF-8, where reading must stop with an error;
// every definition has a name and a range that does not run backwards.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "common.h"
#include "load/macro.h"
#include "model/macros/macros.h"
#include "util/path.h"
#include "util/utf8.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto file = fuzz::scratch_dir() / "macros";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  Macroses table = Macroses::make_default();
  const std::error_code ec = loader::read(file, table);

  // The same file, line by line.
  std::error_code uri_ec;
  const std::optional<std::string> uri = to_uri(file, uri_ec);
  fuzz::check(uri.has_value(), "no URI for the scratch file");
  Macroses expected = Macroses::make_default();
  loader::DefinitionReader reader;
  bool bad_text = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(feed + 1);
    if (!utf8::is_valid(line)) {
      bad_text = true;
      break;
    }
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (auto definition = reader.feed(line)) {
      fuzz::check(!definition->name.empty(), "a definition without a name");
      fuzz::check(definition->range.start.line <= definition->range.end.line,
                  "a definition range that runs backwards");
      expected.from_conf(definition->name, *uri, definition->body, definition->range);
    }
  }

  fuzz::check(bad_text == static_cast<bool>(ec), "read error and invalid text disagree",
              ec.message());
  fuzz::check(table.macros == expected.macros, "the buffered reader and the line reader disagree");
  return 0;
}
