// initialize, initialized and shutdown.
#include "server/backend.h"

#include "protocol/capabilities.h"

namespace quillet::lsp {

Json Backend::on_initialize() { return protocol::initialize_result(); }

void Backend::on_initialized() {
  client_.log_message(transport::message_type::info, "LSP-cервер: готов!");
}

Json Backend::on_shutdown() {
  client_.log_message(transport::message_type::info, "LSP-сервер: выключение");
  return nullptr;
}

} // namespace quillet::lsp
