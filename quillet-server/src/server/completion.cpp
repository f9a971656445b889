// textDocument/completion: every macro of the document's table, then every catalogue keyword.
#include "server/backend.h"

#include <shared_mutex>

#include "assist/assist.h"
#include "protocol/encode.h"

namespace quillet::server {

transport::Answer Backend::on_completion(const protocol::PositionParams &params) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(params.uri);
  if (it == documents_.end())
    return Json(nullptr);
  const std::vector<CompletionItem> items = completion(it->second);
  transport::EncodedJson answer;
  // About 220 bytes per item with the catalogue's descriptions.
  answer.text.reserve(items.size() * 256);
  protocol::JsonWriter out(answer.text);
  protocol::write_completion(out, items);
  return answer;
}

} // namespace quillet::server
