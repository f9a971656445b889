// initialize, initialized and shutdown.
#include "lsp/backend.h"

namespace quillet::lsp {

Json Backend::on_initialize() { return initialize_result(); }

// Sends only an info log message to the editor and answers nothing, as initialized is a
// notification.
void Backend::on_initialized() {
  client_.log_message(transport::message_type::info, "LSP-cервер: готов!");
}

Json Backend::on_shutdown() {
  client_.log_message(transport::message_type::info, "LSP-сервер: выключение");
  // Becomes a JSON null, the result of shutdown.
  return nullptr;
}

} // namespace quillet::lsp
