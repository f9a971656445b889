// textDocument/codeAction: the fixes stored by the last analysis, whatever the range.
#include "lsp/backend.h"

#include <shared_mutex>

#include "protocol/encode.h"

namespace quillet::lsp {

Json Backend::on_code_action(const protocol::DocumentParams &params) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(params.uri);
  if (it == documents_.end() || it->second.dynamic.actions.empty())
    return nullptr;
  Json actions = Json::array();
  for (const auto &action : it->second.dynamic.actions)
    actions.push_back(protocol::encode(action));
  return actions;
}

} // namespace quillet::lsp
