// Tag lines: record the tag, check the macros in its value, and define the macros that spec
// files derive from tags (name, version, SOURCE0, S:0, summary(ru), ...).
#include <cstdint>
#include <string>

#include "model/status/status.h"

namespace quillet {
namespace {

/// The index of a Source or Patch tag: ASCII decimal digits read as an unsigned 32-bit number;
/// 0 when absent, empty, not ASCII digits or too large.
std::uint32_t tag_index(std::optional<std::string_view> text) {
  if (!text || text->empty()) {
    return 0;
  }
  std::uint64_t value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') {
      return 0;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) {
      return 0;
    }
  }
  return static_cast<std::uint32_t>(value);
}

/// Tags whose value defines the macro named by the tag name in lower case.
constexpr std::string_view lower_case_tags[] = {"Name", "Version", "Release",  "Epoch",       "URL",
                                                "VCS",  "BugURL",  "Packager", "Distribution"};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char &c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

} // namespace

void Status::handle_tag(std::uint32_t line, std::string_view text, const LineMatch &match) {
  const std::optional<std::string_view> name = cap_to_str(match, "name");
  const std::optional<std::string_view> value = cap_to_str(match, "body");
  const std::optional<Range> range = match_to_range(line, text, match.body);
  if (!name || !value || !range) {
    return;
  }
  std::string processed = process_macros(*value, range->start.line, range->start.character);
  dynamic.spec.tags.push_back(Tag{std::string(*name), std::string(*value), *range});

  const std::string &uri = dynamic.file.uri;
  for (const std::string_view tag : lower_case_tags) {
    if (*name == tag) {
      macros.from_spec(ascii_lower(tag), uri, processed, *range);
      if (tag == "Name") {
        dynamic.spec.name = std::move(processed);
      }
      return;
    }
  }
  if (*name == "Summary") {
    const std::string_view language = cap_to_str(match, "language").value_or("C");
    std::string macro =
        language == "C" ? std::string("summary") : "summary(" + std::string(language) + ")";
    macros.from_spec(std::move(macro), uri, std::move(processed), *range);
    return;
  }
  if (*name == "Source" || *name == "Patch") {
    const std::string index = std::to_string(tag_index(cap_to_str(match, "index")));
    const std::string upper = *name == "Source" ? "SOURCE" : "PATCH";
    macros.from_spec(upper + index, uri, processed, *range);
    macros.from_spec(upper.substr(0, 1) + ":" + index, uri, std::move(processed), *range);
  }
}

} // namespace quillet
