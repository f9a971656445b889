// Named groups of a line match: lookup by name, their text and their protocol range.
#include "model/status/parser/match.h"

#include <algorithm>
#include <cstdint>

#include "util/position.h"

namespace quillet {

std::optional<Group> LineMatch::get(std::string_view group) const {
  if (group == "name") {
    return name;
  }
  if (group == "index") {
    return index;
  }
  if (group == "language") {
    return language;
  }
  if (group == "bkts") {
    return bkts;
  }
  if (group == "tkey") {
    return tkey;
  }
  if (group == "body") {
    return body;
  }
  return std::nullopt;
}

std::optional<Range> match_to_range(std::uint32_t line, std::string_view text,
                                    std::optional<Group> group) {
  if (!group) {
    return std::nullopt;
  }
  const std::size_t end = std::min(group->end, text.size());
  const std::size_t start = std::min(group->start, end);
  // The end stays on the start's line, past it by the units of the group.
  const Position first = offset_to_position(text, start, line);
  const std::size_t units = utf16_length(text.substr(start, end - start));
  return Range{first, {first.line, saturate_u32(std::uint64_t{first.character} + units)}};
}

std::optional<std::string_view> cap_to_str(const LineMatch &match, std::string_view group) {
  const std::optional<Group> found = match.get(group);
  if (!found) {
    return std::nullopt;
  }
  const std::size_t end = std::min(found->end, match.text.size());
  const std::size_t start = std::min(found->start, end);
  return match.text.substr(start, end - start);
}

} // namespace quillet
