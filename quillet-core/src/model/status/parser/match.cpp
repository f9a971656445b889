// Placeholder until this area lands.
#include "model/status/parser/match.h"
namespace quillet {
std::optional<Group> LineMatch::get(std::string_view) const { return std::nullopt; }
std::optional<Range> match_to_range(std::uint32_t, std::string_view, std::optional<Group>) { return std::nullopt; }
std::optional<std::string_view> cap_to_str(const LineMatch &, std::string_view) { return std::nullopt; }
} // namespace quillet
