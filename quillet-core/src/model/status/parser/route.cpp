// Route choice: the four routes in their order, the names each takes, and the first-byte
// judgement that spares the patterns of routes that cannot take a statement.
#include "model/status/parser/route.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/meta/meta.h"

namespace quillet {

namespace {

/// The four routes in the order they are tried.
struct Route {
  LinePattern pattern;
  StatementKind kind;
};

constexpr std::array<Route, 4> routes = {
    Route{LinePattern::Tag, StatementKind::Tag},
    Route{LinePattern::Section, StatementKind::Section},
    Route{LinePattern::Directive, StatementKind::Directive},
    Route{LinePattern::Condition, StatementKind::Condition},
};

/// Bit of route number `index` in a `RouteNames` mask.
constexpr unsigned route_bit(std::size_t index) { return 1U << index; }

/// The names that each route takes, as one table from a name to the mask of the routes that
/// take it: one lookup answers for all four routes. Besides the catalogue's directives,
/// "%undefine" is dispatched to the directive handler so that it removes the macro for later
/// lines. An open-addressing table with a short hash: the names are few and short, and every
/// statement that starts like a tag or a macro looks its name up.
class RouteNames {
public:
  RouteNames() {
    std::size_t count = 1;
    for (const auto &entries : {meta::tag(), meta::section(), meta::directive(), meta::condition()})
      count += entries.size();
    std::size_t slots = 16;
    while (slots < count * 4)
      slots *= 2;
    slots_.resize(slots);
    add(0, meta::tag());
    add(1, meta::section());
    add(2, meta::directive());
    add(2, "%undefine");
    add(3, meta::condition());
  }

  /// The routes that take `name`.
  unsigned operator[](std::string_view name) const {
    for (std::size_t slot = first_slot(name);; slot = (slot + 1) & (slots_.size() - 1)) {
      const Slot &entry = slots_[slot];
      if (entry.name.empty())
        return 0;
      if (entry.name == name)
        return entry.routes;
    }
  }

private:
  struct Slot {
    std::string_view name; // empty: free
    unsigned routes = 0;
  };

  std::size_t first_slot(std::string_view name) const {
    std::uint32_t hash = 2166136261U; // FNV-1a
    for (const char ch : name) {
      hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619U;
    }
    return hash & (slots_.size() - 1);
  }

  void add(std::size_t route, std::string_view name) {
    std::size_t slot = first_slot(name);
    while (!slots_[slot].name.empty() && slots_[slot].name != name)
      slot = (slot + 1) & (slots_.size() - 1);
    slots_[slot].name = name;
    slots_[slot].routes |= route_bit(route);
  }

  void add(std::size_t route, std::span<const Meta> entries) {
    for (const Meta &entry : entries)
      add(route, entry.name);
  }

  std::vector<Slot> slots_;
};

const RouteNames &route_names() {
  static const RouteNames names;
  return names;
}

/// The routes that may take a statement with this head, as a mask of route bits: for a head
/// settled from the first bytes, only those whose names hold the name that their pattern would
/// capture (so the patterns of the others need not run); for an unsure head, all four.
/// `matched` tells whether any pattern would match, where the head alone shows it.
unsigned candidate_routes(const LineHead &head, bool &matched) {
  const RouteNames &names = route_names();
  switch (head.shape) {
  case LineHead::Shape::None:
    matched = false;
    return 0;
  case LineHead::Shape::Tag:
    matched = true;
    return names[head.name] & route_bit(0);
  case LineHead::Shape::Word: {
    // The section and conditional patterns capture the word; the directive pattern the word
    // or the word without its last character (then it also may not match at all).
    matched = true;
    const std::string_view shorter = head.name.substr(0, head.name.size() - 1);
    return (names[head.name] & (route_bit(1) | route_bit(2) | route_bit(3))) |
           (names[shorter] & route_bit(2));
  }
  case LineHead::Shape::Unsure:
    break;
  }
  return route_bit(0) | route_bit(1) | route_bit(2) | route_bit(3);
}

} // namespace

RouteChoice choose_route(std::string_view text) {
  const LineHead head = line_head(text);
  if (head.shape == LineHead::Shape::None) {
    return {};
  }
  return choose_route(text, head);
}

RouteChoice choose_route(std::string_view text, const LineHead &head) {
  RouteChoice choice;
  const unsigned candidates = candidate_routes(head, choice.matched);
  if (candidates == 0) {
    return choice;
  }
  const LineSubject subject(text);
  for (std::size_t r = 0; r < routes.size(); ++r) {
    if ((candidates & route_bit(r)) == 0) {
      continue; // its pattern would not match, or would capture a name it does not take
    }
    std::optional<LineMatch> match = match_line(routes[r].pattern, subject);
    if (!match) {
      continue;
    }
    choice.matched = true;
    const std::optional<std::string_view> name = cap_to_str(*match, "name");
    if (!name || (route_names()[*name] & route_bit(r)) == 0) {
      continue;
    }
    choice.match = match;
    choice.kind = routes[r].kind;
    break;
  }
  return choice;
}

} // namespace quillet
