// License header check: the document should start with the standard comment block that names
// the package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/diagnostic/diagnostic.h"

namespace quillet::formatting {

/// The expected 14-line header for package `name`, each line ending with a line feed.
std::string expected_header(std::string_view name);

/// `text` with CR LF folded, trailing Unicode white space removed from every line and leading
/// and trailing Unicode white space removed from the whole.
std::string normalise_header(std::string_view text);

/// The Levenshtein distance between `a` and `b` when it is at most `limit`, otherwise
/// `limit + 1`. Work is bounded by the band of width 2 * `limit` + 1 around the diagonal.
std::uint32_t bounded_distance(std::u32string_view a, std::u32string_view b, std::uint32_t limit);

/// Nothing when the first 14 lines of `text` match the expected header of package `name` after
/// normalisation; otherwise one diagnostic ("outdated" when the similarity is at least 0.7,
/// "missing" otherwise) and one "refactor" action that writes the expected header.
/// An outdated header is replaced only over the leading comment lines that line up with the
/// expected header, so no line after it (a maintainer's own comment included) is lost.
CheckResult head(std::string_view name, std::string_view text);

} // namespace quillet::formatting
