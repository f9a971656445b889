// Directive lines: %define and %global through the built-in handlers of the macro table,
// %undefine likewise, and the conditional-build switches %bcond_with and %bcond_without.
#include <string>
#include <vector>

#include "model/diagnostic/messages.h"
#include "model/status/status.h"
#include "util/utf8.h"

namespace quillet {

// A statement lacking the name, the key or the key's range is ignored without a diagnostic.
void Status::handle_directive(std::uint32_t line, std::string_view text, const LineMatch &match) {
  const std::optional<std::string_view> name = cap_to_str(match, "name");
  const std::optional<std::string_view> tkey = cap_to_str(match, "tkey");
  const std::optional<Range> tkey_range = match_to_range(line, text, match.tkey);
  if (!name || !tkey || !tkey_range) {
    return;
  }
  if (*name == "%define" || *name == "%global" || *name == "%undefine") {
    const auto builtin = macros.builtins.find(*name);
    // An unknown or null built-in handler also drops the statement silently.
    if (builtin == macros.builtins.end() || builtin->second == nullptr) {
      return;
    }
    const std::string_view body = cap_to_str(match, "body").value_or(std::string_view{});
    std::vector<std::string> arguments;
    // %undefine needs only a non-blank key, while %define and %global need both a non-blank key
    // and a non-blank body. Otherwise the argument list stays empty and a diagnostic is raised at
    // the key.
    if (*name == "%undefine") {
      if (!utf8::is_blank(*tkey)) {
        arguments.emplace_back(*tkey);
      }
    } else if (!utf8::is_blank(*tkey) && !utf8::is_blank(body)) {
      arguments.emplace_back(*tkey);
      arguments.emplace_back(body);
    }
    if (arguments.empty()) {
      dynamic.diagnostics.push_back(macros_deficiency_arguments(*name, *tkey_range));
      return;
    }
    (void)builtin->second(*this, std::move(arguments), *tkey_range);
    return;
  }
  if (*name == "%bcond_with" || *name == "%bcond_without") {
    // %bcond_with defines with_<key> as "0" and %bcond_without defines it as "1", both under the
    // file's URI at the key's range.
    macros.from_spec("with_" + std::string(*tkey), dynamic.file.uri,
                     *name == "%bcond_with" ? "0" : "1", *tkey_range);
  }
  // "%bcond": the statement kind is its only record.
}

} // namespace quillet
