// Tag value alignment check: every tag value should start in one common column.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/diagnostic/diagnostic.h"
#include "model/status/status.h"

namespace quillet::formatting {

/// The common value column for `tags`: the longest tag name rounded up to a multiple of 4,
/// at least 20.
std::uint32_t target_column(const std::vector<Tag> &tags);

/// Reports every tag of `tags` (document order) whose value does not start at the target
/// column, with a "refactor" action per fixable tag and one action fixing all of them.
/// `text` is the document the tag ranges refer to (lines split at line feeds, characters in
/// UTF-16 units); it is read to find the blanks before a value that starts past the target.
/// A fix only ever inserts or removes blanks on the value's own line: a tag with an empty value
/// gets no fix, and a value whose preceding text already reaches past the target column only
/// has its run of blanks shortened to one.
CheckResult tags(const std::vector<Tag> &tags, std::string_view text);

} // namespace quillet::formatting
