// The keyword catalogue as one list, and lookup by exact name.
#include "model/meta/meta.h"

namespace quillet::meta {

std::vector<const Meta *> all() {
  std::vector<const Meta *> entries;
  for (auto table : {directive(), condition(), section(), tag()}) {
    for (const Meta &entry : table) {
      entries.push_back(&entry);
    }
  }
  return entries;
}

const Meta *find(std::string_view name) {
  for (auto table : {directive(), condition(), section(), tag()}) {
    for (const Meta &entry : table) {
      if (entry.name == name) {
        return &entry;
      }
    }
  }
  return nullptr;
}

} // namespace quillet::meta
