// Tag value alignment check: diagnostics and fixes that move tag values to a common column.
#include "model/status/format/tags.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/position.h"

namespace quillet::formatting {

namespace {

constexpr std::uint32_t kMinColumn = 20;
constexpr std::string_view kTitle = "Выровнять значение тега ";
constexpr std::string_view kAllTitle = "Выровнять все теги";

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

/// The value without the carriage returns that end it, and the UTF-16 length of what was cut.
/// A client treats such a carriage return as part of the line end, so a fix must neither
/// reach past it nor write it again.
std::pair<std::string_view, std::uint32_t> without_line_end(std::string_view value) {
  std::uint32_t cut = 0;
  while (!value.empty() && value.back() == '\r') {
    value.remove_suffix(1);
    ++cut;
  }
  return {value, cut};
}

/// The edit that aligns `tag`, or nothing when no fix that only touches blanks exists.
std::optional<TextEdit> align(const Tag &tag, std::uint32_t target, LineCursor &lines) {
  if (tag.value.empty()) {
    // The value range sits at the start of the following line: leave that line alone.
    return std::nullopt;
  }
  const std::uint32_t line = tag.range.start.line;
  const std::uint32_t column = tag.range.start.character;
  const auto [value, cut] = without_line_end(tag.value);
  Position end = tag.range.end;
  if (end.line == line && end.character >= cut) {
    end.character -= cut;
  }
  if (column < target) {
    return TextEdit{.range = {.start = {line, column}, .end = end},
                    .new_text = std::string(target - column, ' ') + std::string(value)};
  }
  // The value starts before the carriage return that may end the line, which the line leaves
  // out: the value's column is on the line.
  const std::optional<std::string_view> text = lines.line(line);
  if (!text) {
    return std::nullopt;
  }
  const Utf16Walk walk = walk_utf16(*text, column);
  if (walk.units != column) {
    return std::nullopt;
  }
  const std::size_t value_at = walk.bytes;
  std::size_t blanks_at = value_at;
  while (blanks_at > 0 && is_blank((*text)[blanks_at - 1])) {
    --blanks_at;
  }
  // Blanks are one UTF-16 unit each, so the run starts this many units before the value.
  const auto run = static_cast<std::uint32_t>(value_at - blanks_at);
  const std::uint32_t run_start = column - run;
  if (run_start <= target) {
    return TextEdit{.range = {.start = {line, target}, .end = end}, .new_text = std::string(value)};
  }
  if (run > 1) {
    return TextEdit{.range = {.start = {line, run_start}, .end = {line, column}}, .new_text = " "};
  }
  return std::nullopt;
}

/// The message for a value at `column` instead of `target`, made once per column below a
/// bound and kept in `made`.
SharedText message(std::vector<SharedText> &made, std::uint32_t column, std::uint32_t target) {
  constexpr std::uint32_t kKept = 1024;
  if (column < made.size() && !made[column].empty()) {
    return made[column];
  }
  SharedText text = "Значение тега начинается в колонке " + std::to_string(column) +
                    ", должно быть " + std::to_string(target) + ".";
  if (column < kKept) {
    if (made.size() <= column) {
      made.resize(column + 1);
    }
    made[column] = text;
  }
  return text;
}

} // namespace

std::uint32_t target_column(const std::vector<Tag> &tags) {
  std::size_t longest = 0;
  for (const Tag &tag : tags) {
    longest = std::max(longest, tag.name.size());
  }
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max() - 3;
  const std::size_t rounded = (std::min(longest, kLimit) + 3) / 4 * 4;
  return std::max(kMinColumn, static_cast<std::uint32_t>(rounded));
}

CheckResult tags(const std::vector<Tag> &tags, std::string_view text) {
  CheckResult result;
  if (tags.empty()) {
    return result;
  }
  const std::uint32_t target = target_column(tags);
  LineCursor lines(text);
  // Sized up front: documents made mostly of tags give one finding per line, and growing the
  // lists would copy them and leave up to half of them unused.
  const auto misaligned =
      static_cast<std::size_t>(std::count_if(tags.begin(), tags.end(), [target](const Tag &tag) {
        return tag.range.start.character != target;
      }));
  result.diagnostics.reserve(misaligned);
  result.actions.reserve(misaligned + 1);
  result.edits.reserve(misaligned);
  result.fixed.reserve(2 * misaligned);
  // Every finding of a column has the same message and every action of a tag name the same
  // title: they are made once and shared.
  const SharedText source = "quillet-server";
  std::vector<SharedText> messages;
  std::unordered_map<std::string_view, SharedText> titles;
  // Each fixable tag gets its own action; the all-tags action refers to the same diagnostics
  // and edits instead of copying them.
  for (const Tag &tag : tags) {
    const std::uint32_t column = tag.range.start.character;
    if (column == target) {
      continue;
    }
    const auto index = static_cast<std::uint32_t>(result.diagnostics.size());
    result.diagnostics.push_back(Diagnostic{.range = tag.range,
                                            .severity = Severity::Information,
                                            .message = message(messages, column, target),
                                            .source = source,
                                            .kind = FindingKind::TagAlignment});
    if (std::optional<TextEdit> edit = align(tag, target, lines)) {
      auto title = titles.find(tag.name);
      if (title == titles.end()) {
        title = titles.emplace(tag.name, std::string(kTitle) + tag.name).first;
      }
      result.actions.push_back(
          CodeAction{.title = title->second,
                     .kind = "refactor",
                     .fix = FixKind::TagAlignment,
                     .diagnostics = {static_cast<std::uint32_t>(result.fixed.size()), 1},
                     .edits = {static_cast<std::uint32_t>(result.edits.size()), 1},
                     .is_preferred = true});
      result.fixed.push_back(index);
      result.edits.push_back(std::move(*edit));
    }
  }
  if (!result.edits.empty()) {
    const auto count = static_cast<std::uint32_t>(result.fixed.size());
    for (std::uint32_t i = 0; i < count; ++i) {
      result.fixed.push_back(result.fixed[i]);
    }
    result.actions.push_back(
        CodeAction{.title = kAllTitle,
                   .kind = "refactor",
                   .fix = FixKind::AllTags,
                   .diagnostics = {count, count},
                   .edits = {0, static_cast<std::uint32_t>(result.edits.size())},
                   .is_preferred = false});
  }
  return result;
}

} // namespace quillet::formatting
