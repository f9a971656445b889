// textDocument/definition: where the first defined macro named on the requested line is defined.
#include "server/backend.h"

#include <shared_mutex>

#include "assist/assist.h"
#include "protocol/encode.h"

namespace quillet::server {

Json Backend::on_goto(const protocol::PositionParams &params) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(params.uri);
  if (it == documents_.end())
    return nullptr;
  auto location = definition(it->second, params.position.line);
  if (!location)
    return nullptr;
  return protocol::encode_location(location->uri, location->range);
}

} // namespace quillet::server
