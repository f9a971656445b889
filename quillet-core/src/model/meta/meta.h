// The keyword catalogue: static, read-only documentation of the tags, sections, conditionals
// and directives the server knows. Safe to read from any thread.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace quillet {

struct Meta {
  std::string_view name;        // as written in a spec file: "Name", "%prep", "%if", "%define"
  std::string_view label;       // short title
  std::string_view snippet;     // completion snippet (LSP snippet syntax)
  std::string_view example;     // example of use
  std::string_view description; // Markdown documentation
};

namespace meta {
std::span<const Meta> directive(); // 5 entries
std::span<const Meta> condition(); // 7 entries
std::span<const Meta> section();   // 32 entries
std::span<const Meta> tag();       // 35 entries
/// All 79 entries: directives, conditionals, sections, tags, each in table order.
std::vector<const Meta *> all();
/// The first entry of `all` whose name equals `name` byte for byte.
const Meta *find(std::string_view name);
} // namespace meta

} // namespace quillet
