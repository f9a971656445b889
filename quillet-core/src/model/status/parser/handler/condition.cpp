// Conditional lines: the distinct openers of the document and the stack of open blocks.
#include <algorithm>
#include <string>

#include "model/status/status.h"

namespace quillet {

void Status::handle_condition(std::uint32_t line, std::string_view text, const LineMatch &match) {
  const std::optional<std::string_view> name = cap_to_str(match, "name");
  if (!name) {
    return;
  }
  if (*name == "%else") {
    if (!dynamic.open_conditions.empty()) {
      dynamic.open_conditions.back().else_seen = true;
    }
    return;
  }
  if (*name == "%endif") {
    if (!dynamic.open_conditions.empty()) {
      dynamic.open_conditions.pop_back();
    }
    return;
  }
  if (*name != "%if" && *name != "%ifarch" && *name != "%ifnarch" && *name != "%ifos" &&
      *name != "%ifnos") {
    return;
  }
  const std::optional<Range> name_range = match_to_range(line, text, match.name);
  const std::optional<Range> body_range = match_to_range(line, text, match.body);
  const std::optional<std::string_view> body = cap_to_str(match, "body");
  if (!name_range || !body_range || !body) {
    return;
  }
  Condition condition{std::string(*name), *name_range, std::string(*body), *body_range};
  std::vector<Condition> &conditions = dynamic.specfile.conditions;
  // Openers arrive in document order, so their lines never decrease and an equal condition
  // (same ranges) can only sit among the trailing entries of the same line.
  std::size_t index = conditions.size();
  for (std::size_t j = conditions.size(); j > 0; --j) {
    const Condition &earlier = conditions[j - 1];
    if (earlier.name_range.start.line != condition.name_range.start.line) {
      break;
    }
    if (earlier == condition) {
      index = j - 1;
      break;
    }
  }
  if (index == conditions.size()) {
    conditions.push_back(std::move(condition));
  }
  dynamic.open_conditions.push_back(OpenCondition{false, index});
}

} // namespace quillet
