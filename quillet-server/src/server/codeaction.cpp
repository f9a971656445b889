// textDocument/codeAction: the fixes stored by the last analysis, whatever the range.
#include "server/backend.h"

#include <shared_mutex>

#include "protocol/encode.h"

namespace quillet::lsp {

transport::Answer Backend::on_code_action(const protocol::DocumentParams &params) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(params.uri);
  if (it == documents_.end() || it->second.dynamic.actions.empty())
    return Json(nullptr);
  const Dynamic &dynamic = it->second.dynamic;
  // Sized from the records so that a large answer is not grown (and copied) step by step: a
  // diagnostic takes about 250 bytes, an edit its text and about 100 more.
  std::size_t estimate = 2;
  for (const CodeAction &action : dynamic.actions) {
    estimate += 200 + action.title.size() + dynamic.file.uri.size() +
                std::size_t{260} * action.diagnostics.count;
    for (const TextEdit &edit : dynamic.edits_of(action))
      estimate += 100 + edit.new_text.size() + edit.new_text.size() / 8;
  }
  transport::EncodedJson answer;
  answer.text.reserve(estimate);
  protocol::JsonWriter out(answer.text);
  protocol::write_actions(out, dynamic, dynamic.file.uri);
  return answer;
}

} // namespace quillet::lsp
