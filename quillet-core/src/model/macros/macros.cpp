// The per-document macro table.
#include "model/macros/macros.h"

#include <iterator>
#include <utility>

namespace quillet {

// Starts with no definitions and no shared layer, so `find` sees only `macros`.
Macroses Macroses::make_default() {
  Macroses table;
  table.builtins = register_builtins();
  return table;
}

Macroses Macroses::layered(Macroses table) {
  Macroses result;
  result.builtins = std::move(table.builtins);
  if (table.shared) {
    // Flatten: the visible definitions become the new shared layer.
    MacroMap flat;
    // for_each yields only the visible set, with own entries over shared ones and hidden names
    // skipped. It yields it in ascending order, so each hinted insertion at the end takes constant
    // time.
    table.for_each([&](const std::string &name, const Macro &definition) {
      flat.emplace_hint(flat.end(), name, definition);
    });
    result.shared = std::make_shared<const MacroMap>(std::move(flat));
  } else {
    result.shared = std::make_shared<const MacroMap>(std::move(table.macros));
  }
  // Document definitions of `table` (if any) are not carried over: a layered table starts from
  // the macro-file state, as after `spec_reset`.
  return result;
}

// Every document definition is logged in spec_names, even a repeat. A macro-file definition drops
// any kept-aside entry of its name, so spec_reset cannot bring back an older one.
void Macroses::insert(std::string name, Macro definition) {
  if (definition.is_spec) {
    spec_names.push_back(name);
  }
  auto found = macros.find(name);
  if (found == macros.end()) {
    if (!definition.is_spec) {
      shadowed.erase(name);
    }
    macros.emplace(std::move(name), std::move(definition));
    return;
  }
  if (!definition.is_spec) {
    shadowed.erase(name);
  } else if (!found->second.is_spec) {
    // emplace leaves an existing entry alone, so only the first replaced macro-file definition per
    // name is kept.
    shadowed.emplace(name, std::move(found->second));
  }
  found->second = std::move(definition);
}

void Macroses::from_conf(std::string name, std::string uri, std::string value, Range range) {
  insert(std::move(name), Macro{std::move(uri), std::move(value), range, false});
}

void Macroses::from_spec(std::string name, std::string uri, std::string value, Range range) {
  insert(std::move(name), Macro{std::move(uri), std::move(value), range, true});
}

void Macroses::remove(std::string_view name) {
  // The shared name is hidden even when an own entry of that name also exists, so the removal
  // uncovers nothing below it.
  if (shared && shared->find(name) != shared->end()) {
    hidden.emplace(name);
  }
  auto found = macros.find(name);
  if (found == macros.end()) {
    return;
  }
  // A document definition is simply dropped; a macro-file one is kept aside for spec_reset.
  if (!found->second.is_spec) {
    shadowed.emplace(found->first, std::move(found->second));
  }
  macros.erase(found);
}

void Macroses::spec_reset() {
  for (const std::string &name : spec_names) {
    auto found = macros.find(name);
    // The is_spec test skips names that a macro-file definition has replaced since.
    if (found != macros.end() && found->second.is_spec) {
      macros.erase(found);
    }
  }
  spec_names.clear();
  // Every kept-aside name is now free: its replacement was a document definition or nothing.
  macros.merge(shadowed);
  // merge moves only names absent from `macros`. Clearing drops the ones left behind, whose names
  // already hold a macro-file definition.
  shadowed.clear();
  hidden.clear();
}

const Macro *Macroses::find(std::string_view name) const {
  auto found = macros.find(name);
  if (found != macros.end()) {
    return &found->second;
  }
  // Hidden names stop the lookup before the shared layer. The empty test avoids a set search in
  // the common case.
  if (!shared || (!hidden.empty() && hidden.contains(name))) {
    return nullptr;
  }
  auto below = shared->find(name);
  return below == shared->end() ? nullptr : &below->second;
}

std::size_t Macroses::size() const {
  if (!shared) {
    return macros.size();
  }
  // With two layers, names present in both and hidden names must not be counted, so the visible
  // set is walked.
  std::size_t count = 0;
  for_each([&](const std::string &, const Macro &) { ++count; });
  return count;
}

} // namespace quillet
