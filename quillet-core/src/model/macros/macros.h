// The per-document macro table: definitions from the profile's macro files and from the
// document itself, plus the built-in handlers of %define, %global and %undefine.
// Guarded by the document store's lock like the rest of a Status; no lock of its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/range.h"

namespace quillet {

struct Status;

struct Macro {
  /// The defining file: the document's URI, or the macro file's file:// URI.
  std::string uri;
  /// The body as written, not expanded.
  std::string value;
  Range range;
  bool is_spec = false;
  friend bool operator==(const Macro &, const Macro &) = default;
};

/// A built-in directive handler: (document, arguments, range of the directive's key).
/// Always returns nothing for the three built-ins; callers discard the result.
using Builtin = std::optional<std::string> (*)(Status &, std::vector<std::string>, const Range &);

using MacroMap = std::map<std::string, Macro, std::less<>>;

struct Macroses {
  /// Ordered byte-wise by name; at most one definition per name. With a `shared` layer this is
  /// the layer above it: the table's own definitions, which hide the shared ones of that name.
  MacroMap macros;
  /// Read-only macro-file definitions that many tables share (absent for a table that owns all
  /// its definitions). Never changed through a table; `hidden` stands for removals.
  std::shared_ptr<const MacroMap> shared;
  /// Names of `shared` that `remove` took away since the last `spec_reset`.
  std::set<std::string, std::less<>> hidden;
  /// "%define", "%global", "%undefine".
  std::map<std::string_view, Builtin> builtins;
  /// Macro-file definitions that a document definition replaced or `remove` took away, kept
  /// until `spec_reset` puts them back (only the first replaced one per name).
  std::map<std::string, Macro, std::less<>> shadowed;
  /// Names under which `insert` stored a document definition since the last `spec_reset`
  /// (possibly repeated, possibly removed since), so that the reset need not walk the table.
  /// Document definitions enter the table through `insert` or `from_spec` only.
  std::vector<std::string> spec_names;

  /// Built-ins only, no definitions.
  static Macroses make_default();
  /// A table with the built-ins of `table` whose definitions are `table`'s, moved into a shared
  /// read-only layer: copies of the result share them instead of copying them. Behaves exactly
  /// like `table`.
  static Macroses layered(Macroses table);

  /// Stores `definition` under `name`; the last definition wins.
  void insert(std::string name, Macro definition);
  /// A definition read from a macro file (is_spec = false).
  void from_conf(std::string name, std::string uri, std::string value, Range range);
  /// A definition made by the document (is_spec = true).
  void from_spec(std::string name, std::string uri, std::string value, Range range);
  /// Removes `name` whatever its origin; an unknown name is no error.
  void remove(std::string_view name);
  /// Forgets every definition the document made and restores the macro-file definitions that
  /// the document had replaced or removed.
  void spec_reset();

  const Macro *find(std::string_view name) const;

  /// Number of visible definitions.
  std::size_t size() const;

  /// Calls `visit(name, definition)` for every visible definition in ascending name order.
  template <class Visit> void for_each(Visit &&visit) const {
    if (!shared) {
      for (const auto &[name, definition] : macros) {
        visit(name, definition);
      }
      return;
    }
    auto own = macros.begin();
    auto below = shared->begin();
    while (own != macros.end() || below != shared->end()) {
      if (below == shared->end() || (own != macros.end() && own->first <= below->first)) {
        if (below != shared->end() && below->first == own->first) {
          ++below;
        }
        visit(own->first, own->second);
        ++own;
      } else {
        if (!hidden.contains(below->first)) {
          visit(below->first, below->second);
        }
        ++below;
      }
    }
  }
};

/// The three built-in directive handlers.
std::map<std::string_view, Builtin> register_builtins();

} // namespace quillet
