// The outcome of one line pattern on a statement, and the two helpers handlers use on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "util/range.h"

namespace quillet {

/// A named group's span in the statement text, in bytes.
struct Group {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Group &, const Group &) = default;
};

/// A successful match of one of the four line patterns. Groups that did not take part in the
/// match are absent. `text` is the statement text the match was made on.
struct LineMatch {
  std::string_view text;
  std::optional<Group> name;
  std::optional<Group> index;
  std::optional<Group> language;
  std::optional<Group> bkts;
  std::optional<Group> tkey;
  std::optional<Group> body;

  /// The group called `group` ("name", "index", "language", "bkts", "tkey", "body").
  std::optional<Group> get(std::string_view group) const;
};

/// Range of `group` inside `text`, whose first line is document line `line`. Both positions lie
/// on the group's first line; characters count UTF-16 code units from that line's start.
std::optional<Range> match_to_range(std::uint32_t line, std::string_view text,
                                    std::optional<Group> group);

/// Text of the named group, absent when it did not take part in the match.
std::optional<std::string_view> cap_to_str(const LineMatch &match, std::string_view group);

} // namespace quillet
