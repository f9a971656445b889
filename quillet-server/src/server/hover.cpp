// textDocument/hover: Markdown documentation of the macro or keyword at the cursor.
#include "server/backend.h"

#include <shared_mutex>

#include "assist/assist.h"
#include "protocol/encode.h"

namespace quillet::server {

Json Backend::on_hover(const protocol::PositionParams &params) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(params.uri);
  if (it == documents_.end())
    return nullptr;
  auto text = hover(it->second, params.position);
  if (!text)
    return nullptr;
  return protocol::encode_hover(std::move(*text));
}

} // namespace quillet::server
