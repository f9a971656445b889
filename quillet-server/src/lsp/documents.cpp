// Document notifications (open, change, close) and the publication of diagnostics.
#include "lsp/backend.h"

#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <shared_mutex>
#include <utility>

#include "protocol/encode.h"

namespace quillet::lsp {

void Backend::on_open(const protocol::DidOpenParams &params) {
  // Profile question, macro file loading and the analysis run without the lock.
  const std::string name = select_profile(params.uri);
  auto [profile, macros] = load_profile(name);
  Status status = Status::lsp(std::move(profile), std::move(macros));
  status.update(params.uri, params.text);
  {
    std::unique_lock guard(lock_);
    documents_.insert_or_assign(params.uri, std::move(status));
  }
  // The outcome of the refresh request is ignored.
  (void)client_.semantic_tokens_refresh();
  publish(params.uri);
}

void Backend::on_change(const protocol::DidChangeParams &params) {
  if (!params.text)
    return;
  // The results of the previous analysis are freed after the lock is released and the new
  // diagnostics are sent, so that neither waits for that; those of a very large document are
  // freed before its new analysis as before, so that two of them are never alive at once.
  constexpr std::size_t kKeepPreviousUpTo = std::size_t{4} << 20; // bytes of text
  Dynamic previous;
  {
    std::unique_lock guard(lock_);
    auto it = documents_.find(params.uri);
    if (it == documents_.end())
      it = documents_.emplace(params.uri, Status::make_default()).first;
    if (it->second.dynamic.file.text.size() <= kKeepPreviousUpTo)
      previous = std::exchange(it->second.dynamic, Dynamic{});
    it->second.update(params.uri, *params.text);
  }
  publish(params.uri);
}

void Backend::on_close(const protocol::DocumentParams &params) {
  {
    std::unique_lock guard(lock_);
    documents_.erase(params.uri);
  }
#ifdef __GLIBC__
  // glibc keeps the freed blocks of the closed document in the arenas of the worker threads
  // that allocated them; without a trim the server stays at the size of its largest workload.
  ::malloc_trim(0);
#endif
}

void Backend::publish(const std::string &uri) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(uri);
  if (it == documents_.end())
    return;
  publish_locked(uri, it->second);
}

void Backend::publish_locked(const std::string &uri, const Status &status) {
  // Written straight into the message text, sized so that it is not grown (and copied) step
  // by step: a diagnostic takes about 250 bytes.
  std::string message;
  message.reserve(128 + uri.size() + status.dynamic.diagnostics.size() * 256);
  protocol::JsonWriter out(message);
  out.raw(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":)");
  protocol::write_publish_params(out, uri, status.dynamic.diagnostics);
  out.raw('}');
  client_.notify_encoded(std::move(message));
}

} // namespace quillet::lsp
