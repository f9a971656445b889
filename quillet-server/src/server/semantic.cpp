// textDocument/semanticTokens/full: always the null result.
#include "server/backend.h"

#include <shared_mutex>

namespace quillet::server {

Json Backend::on_semantic(const protocol::DocumentParams &params) {
  {
    std::shared_lock guard(lock_);
    (void)documents_.find(params.uri);
  }
  return nullptr;
}

} // namespace quillet::server
