// Named groups of a line match: lookup by name, their text and their protocol range.
#include "model/status/parser/match.h"

#include <algorithm>
#include <cstdint>

#include "util/utf8.h"

namespace quillet {

namespace {

std::uint32_t saturated(std::size_t units) {
  return units > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(units);
}

} // namespace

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
  const std::string_view before = text.substr(0, start);
  const auto feeds = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
  const std::uint64_t sum = static_cast<std::uint64_t>(line) + feeds;
  const std::uint32_t at = sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t line_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
  const std::uint32_t first =
      saturated(utf8::utf16_length(text.substr(line_start, start - line_start)));
  const std::uint32_t rest = saturated(utf8::utf16_length(text.substr(start, end - start)));
  const std::uint32_t last = rest > UINT32_MAX - first ? UINT32_MAX : first + rest;
  return Range{{at, first}, {at, last}};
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
