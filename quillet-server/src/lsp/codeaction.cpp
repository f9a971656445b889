// textDocument/codeAction: the fixes stored by the last analysis, whatever the range.
#include "lsp/backend.h"

#include <shared_mutex>

#include "protocol/encode.h"

namespace quillet::lsp {

transport::Answer Backend::on_code_action(const protocol::DocumentParams &params) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(params.uri);
  if (it == documents_.end() || it->second.dynamic.actions.empty())
    return Json(nullptr);
  const Dynamic &dynamic = it->second.dynamic;
  transport::EncodedJson answer;
  protocol::JsonWriter out(answer.text);
  protocol::write_actions(out, dynamic, dynamic.file.uri);
  return answer;
}

} // namespace quillet::lsp
