// Test helpers for the formatting checks; see corpus.h.
#include "core/format/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "corpus_files.h"
#include "util/position.h"

namespace quillet::testing {

// Resolves each listed name through corpus::file, in this order.
std::vector<std::string> corpus_samples() {
  std::vector<std::string> paths;
  for (const char *name : {"CUnit.spec", "Coin4.spec", "arptables.spec", "beteckna-fonts.spec",
                           "efl.spec", "maildrop.spec", "texlive-base.spec"}) {
    paths.push_back(corpus::file(name).string());
  }
  return paths;
}

const std::vector<std::string> &tag_names() {
  // The function-local static is built on the first call and shared by every later one; it holds
  // the 35 names the header mentions.
  static const std::vector<std::string> names = {
      "Name",        "Version",       "Release",        "Epoch",       "Summary",
      "License",     "Group",         "Distribution",   "Vendor",      "Packager",
      "URL",         "VCS",           "BugURL",         "Icon",        "Source",
      "Patch",       "NoSource",      "NoPatch",        "BuildArch",   "BuildRoot",
      "Prefix",      "BuildRequires", "BuildConflicts", "Requires",    "Provides",
      "Obsoletes",   "Conflicts",     "Enhances",       "Recommends",  "Suggests",
      "Supplements", "ExclusiveArch", "ExcludeArch",    "ExclusiveOS", "ExcludeOS"};
  return names;
}

namespace {

// ASCII only, so no byte of a non-ASCII letter is ever part of a tag name.
bool is_letter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

} // namespace

// Walks the text one '\n'-terminated line at a time; number is the 0-based LSP line of the current
// line.
std::vector<Tag> scan_tags(std::string_view text, const std::vector<std::string> &names) {
  std::vector<Tag> tags;
  std::uint32_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    const std::string_view line = text.substr(start, end - start);
    std::size_t pos = 0;
    while (pos < line.size() && is_letter(line[pos])) {
      ++pos;
    }
    const std::string name(line.substr(0, pos));
    while (pos < line.size() && is_digit(line[pos])) {
      ++pos;
    }
    // A qualifier such as "Requires(post)" is skipped through its ')'. Without a ')', pos goes to
    // the line's end, so the line is not a tag.
    if (pos < line.size() && line[pos] == '(') {
      const std::size_t close = line.find(')', pos);
      pos = close == std::string_view::npos ? line.size() : close + 1;
    }
    // The name lookup comes last and is exact, case included.
    if (!name.empty() && pos < line.size() && line[pos] == ':' &&
        std::find(names.begin(), names.end(), name) != names.end()) {
      std::size_t value = pos + 1;
      // Skipping '\r' here makes "Epoch:\r\n" an empty value as well.
      while (value < line.size() &&
             (line[value] == ' ' || line[value] == '\t' || line[value] == '\r')) {
        ++value;
      }
      Tag tag;
      tag.name = name;
      // An empty value followed by a feed gets an empty range at character 0 of the next line. On
      // a last line with no feed, the else branch records an empty value at the line's end
      // instead.
      if (value == line.size() && feed != std::string_view::npos) {
        tag.range.start = {number + 1, 0};
        tag.range.end = tag.range.start;
      } else {
        // Value text runs to the line feed, carriage return included.
        tag.value = std::string(line.substr(value));
        // Columns count UTF-16 units like LSP positions. For "Summary:\té", the value starts at
        // byte 9 and column 9, and é (two bytes, one unit) ends at column 10.
        const auto column = static_cast<std::uint32_t>(utf16_length(line.substr(0, value)));
        tag.range.start = {number, column};
        tag.range.end = {number, column + static_cast<std::uint32_t>(utf16_length(tag.value))};
      }
      tags.push_back(std::move(tag));
    }
    ++number;
    // end + 1 steps past the feed. A text ending in '\n' therefore yields no extra empty line,
    // unlike split_lines in apply_edits.cpp.
    start = end + 1;
  }
  return tags;
}

} // namespace quillet::testing
