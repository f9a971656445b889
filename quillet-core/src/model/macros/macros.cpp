// The per-document macro table.
#include "model/macros/macros.h"

#include <iterator>
#include <utility>

namespace quillet {

Macroses Macroses::make_default() {
  Macroses table;
  table.builtins = register_builtins();
  return table;
}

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
  auto found = macros.find(name);
  if (found == macros.end()) {
    return;
  }
  if (!found->second.is_spec) {
    shadowed.emplace(found->first, std::move(found->second));
  }
  macros.erase(found);
}

void Macroses::spec_reset() {
  for (const std::string &name : spec_names) {
    auto found = macros.find(name);
    if (found != macros.end() && found->second.is_spec) {
      macros.erase(found);
    }
  }
  spec_names.clear();
  // Every kept-aside name is now free: its replacement was a document definition or nothing.
  macros.merge(shadowed);
  shadowed.clear();
}

const Macro *Macroses::find(std::string_view name) const {
  auto found = macros.find(name);
  return found == macros.end() ? nullptr : &found->second;
}

} // namespace quillet
