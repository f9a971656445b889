// textDocument/codeAction: the fixes stored by the last analysis, whatever the range.
#include "server/backend.h"

#include <algorithm>
#include <memory>
#include <shared_mutex>

#include "protocol/encode.h"

namespace quillet::server {

transport::Answer Backend::on_code_action(const protocol::DocumentParams &params) {
  // The answer is made while it is written, in pieces when it is long; the read lock stays with
  // it until then, so that the results it is made from stay as they are.
  auto guard = std::make_shared<std::shared_lock<support::FairSharedMutex>>(lock_);
  auto it = documents_.find(params.uri);
  if (it == documents_.end() || it->second.dynamic.actions.empty())
    return Json(nullptr);
  const Dynamic *dynamic = &it->second.dynamic;
  // Sized from the records so that a short answer is not grown (and copied) step by step: a
  // diagnostic takes about 250 bytes, an edit its text and about 100 more.
  std::size_t estimate = 2;
  for (const CodeAction &action : dynamic->actions) {
    estimate += 200 + action.title.size() + dynamic->file.uri.size() +
                std::size_t{260} * action.diagnostics.count;
    for (const TextEdit &edit : dynamic->edits_of(action))
      estimate += 100 + edit.new_text.size() + edit.new_text.size() / 8;
    if (estimate > transport::whole_body_limit)
      break;
  }
  estimate = std::min(estimate, transport::whole_body_limit + transport::whole_body_limit / 4);
  return transport::MadeJson{
      [guard, dynamic, estimate](std::string &text, const transport::Spill &spill) {
        text.reserve(text.size() + estimate);
        protocol::JsonWriter out(text, &spill);
        protocol::write_actions(out, *dynamic, dynamic->file.uri);
      }};
}

} // namespace quillet::server
