// textDocument/completion: every macro of the document's table, then every catalogue keyword.
#include "lsp/backend.h"

#include <shared_mutex>

#include "assist/assist.h"

namespace quillet::lsp {

// Answers null for a document not in the store; otherwise it turns each item from completion()
// into an LSP completion entry, holding the read lock so the document cannot change meanwhile.
Json Backend::on_completion(const protocol::PositionParams &params) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(params.uri);
  if (it == documents_.end())
    return nullptr;
  const std::vector<CompletionItem> items = completion(it->second);
  Json out = Json::array();
  out.get_ref<Json::array_t &>().reserve(items.size());
  for (const CompletionItem &item : items) {
    std::string label;
    label.reserve(item.label_prefix.size() + item.label.size() + item.label_suffix.size());
    // The label shown is prefix, label and suffix joined.
    label.append(item.label_prefix).append(item.label).append(item.label_suffix);
    Json entry{{"label", label},
               {"kind", item.kind},
               {"detail", std::string(item.detail)},
               {"documentation", std::string(item.documentation)}};
    if (item.snippet) {
      entry["insertText"] = std::string(item.insert_text);
      // 2 is the LSP snippet insert format; plain items insert the whole joined label instead.
      entry["insertTextFormat"] = 2;
    } else {
      entry["insertText"] = std::move(label);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

} // namespace quillet::lsp
