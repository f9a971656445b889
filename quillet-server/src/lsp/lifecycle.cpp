// initialize, initialized and shutdown.
#include "lsp/backend.h"

namespace quillet::lsp {

namespace {
constexpr int message_info = 3;
}

Json Backend::on_initialize() { return initialize_result(); }

void Backend::on_initialized() {
  client_.notify("window/logMessage",
                 Json{{"type", message_info}, {"message", "LSP-cервер: готов!"}});
}

Json Backend::on_shutdown() {
  client_.notify("window/logMessage",
                 Json{{"type", message_info}, {"message", "LSP-сервер: выключение"}});
  return nullptr;
}

} // namespace quillet::lsp
