// Test helpers for the formatting checks: reading corpus files and building tag lists the way
// the tag handler records them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "model/status/status.h"

namespace quillet::testing {

/// A handful of real spec files of the corpus, chosen for variety: tab indentation and tabs
/// after tag colons, non-ASCII text, subpackages, qualifiers that reach past the value column.
std::vector<std::string> corpus_samples();

/// Tag lines of `text` recorded as the tag handler does: a line starting with letters, optional
/// digits and an optional parenthesised qualifier, then a colon; the value starts after the
/// white space that follows the colon and runs to the line feed (a carriage return stays). A
/// colon followed only by white space up to the line feed yields an empty value whose range is
/// at character 0 of the following line. Only the given `names` count as tags.
std::vector<Tag> scan_tags(std::string_view text, const std::vector<std::string> &names);

/// The 35 tag names of the keyword catalogue.
const std::vector<std::string> &tag_names();

} // namespace quillet::testing
