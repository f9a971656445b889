// Completion: every macro of the document's table, then every keyword of the catalogue.
#include "assist/assist.h"
#include "model/meta/meta.h"

namespace quillet {

std::vector<CompletionItem> completion(const Status &status) {
  const std::vector<const Meta *> keywords = meta::all();
  std::vector<CompletionItem> items;
  items.reserve(status.macros.size() + keywords.size());
  // Macro items leave `insert_text` empty, so the label is what gets inserted. Their documentation
  // is a view of the macro's value held in `status`.
  status.macros.for_each([&](const std::string &name, const Macro &definition) {
    CompletionItem &item = items.emplace_back();
    item.label_prefix = "%{";
    item.label = name;
    item.label_suffix = "}";
    item.kind = 6;
    item.detail = "Определённый макрос";
    item.documentation = definition.value;
  });
  // Every keyword item is marked as a snippet and inserts the catalogue entry's snippet text.
  for (const Meta *entry : keywords) {
    CompletionItem &item = items.emplace_back();
    item.label = entry->name;
    item.kind = 14;
    item.detail = entry->label;
    item.documentation = entry->description;
    item.insert_text = entry->snippet;
    item.snippet = true;
  }
  return items;
}

} // namespace quillet
