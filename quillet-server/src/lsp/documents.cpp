// Document notifications (open, change, close) and the publication of diagnostics.
#include "lsp/backend.h"

#include <mutex>
#include <shared_mutex>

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
  {
    std::unique_lock guard(lock_);
    auto it = documents_.find(params.uri);
    if (it == documents_.end())
      it = documents_.emplace(params.uri, Status::make_default()).first;
    it->second.update(params.uri, *params.text);
  }
  publish(params.uri);
}

void Backend::on_close(const protocol::DocumentParams &params) {
  std::size_t text_size = 0;
  {
    std::unique_lock guard(lock_);
    auto it = documents_.find(params.uri);
    if (it == documents_.end())
      return;
    text_size = it->second.dynamic.file.text.size();
    documents_.erase(it);
  }
  // The analysis of a document holds a few times its text.
  trimmer_.freed(text_size * 4);
}

void Backend::publish(const std::string &uri) {
  std::shared_lock guard(lock_);
  auto it = documents_.find(uri);
  if (it == documents_.end())
    return;
  publish_locked(uri, it->second);
}

void Backend::publish_locked(const std::string &uri, const Status &status) {
  Json diagnostics = Json::array();
  for (const auto &diagnostic : status.dynamic.diagnostics)
    diagnostics.push_back(protocol::encode(diagnostic));
  client_.publish_diagnostics(uri, std::move(diagnostics));
}

} // namespace quillet::lsp
