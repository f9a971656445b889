// Unified diffs of two texts, line by line, as `diff -u` writes them and `patch` reads them.
#pragma once

#include <string>
#include <string_view>

namespace quillet::check {

/// The unified diff turning `before` into `after`, with `label` in the ---/+++ headers
/// (a/label and b/label) and three lines of context. Empty when the texts are equal.
std::string unified_diff(std::string_view before, std::string_view after, std::string_view label);

} // namespace quillet::check
