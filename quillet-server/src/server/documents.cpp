// Document notifications (open, change, close) and the publication of diagnostics.
#include "server/backend.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "protocol/encode.h"
#include "protocol/window.h"

namespace quillet::server {

void Backend::on_open(std::shared_ptr<const protocol::DidOpenParams> params,
                      std::function<void()> done) {
  // The profile question holds no worker while the user thinks: the rest of the open runs as a
  // continuation once the answer is in.
  const std::string &uri = params->uri;
  select_profile(uri, [this, params, done = std::move(done)](std::string name) mutable {
    editor_.resume([this, params = std::move(params), done = std::move(done),
                    name = std::move(name)]() mutable {
      finish_open(std::move(params), name, std::move(done));
    });
  });
}

void Backend::on_open(const protocol::DidOpenParams &params) {
  on_open(std::make_shared<const protocol::DidOpenParams>(params), [] {});
}

void Backend::finish_open(std::shared_ptr<const protocol::DidOpenParams> params,
                          const std::string &name, std::function<void()> done) {
  const std::string &uri = params->uri;
  // Profile loading and the analysis run without the lock. When they fail (memory ran out,
  // a file system error), the user is told and the document opens under the built-in default.
  std::optional<Status> status;
  try {
    auto [profile, macros] = load_profile(name);
    status.emplace(Status::lsp(std::move(profile), std::move(macros)));
    status->update(uri, params->text);
  } catch (const std::exception &) {
    status.reset();
    // What the failed load took is free again; give it back so that the default can be built.
    trimmer_.freed(SIZE_MAX);
    try {
      editor_.show_message(protocol::message_type::warning,
                           "Не удалось загрузить профиль '" + name + "' для файла " + uri +
                               " — файл будет проанализирован без профиля");
      status.emplace(Status::make_default());
      status->update(uri, params->text);
    } catch (const std::exception &) {
      status.reset();
      std::cerr << "Не хватило памяти, сообщение отброшено: textDocument/didOpen\n";
    }
  }
  if (!status) {
    done();
    return;
  }
  {
    std::unique_lock guard(lock_);
    documents_.insert_or_assign(uri, std::move(*status));
  }
  // The outcome of the refresh request is ignored; an editor that never answers it delays the
  // publication by refresh_limit at most.
  editor_.semantic_tokens_refresh(refresh_limit, [this, params = std::move(params),
                                                  done = std::move(done)](
                                                     const transport::Reply &) mutable {
    editor_.resume([this, params = std::move(params), done = std::move(done)] {
      try {
        publish(params->uri);
      } catch (const std::exception &) {
        std::cerr << "Не хватило памяти, сообщение отброшено: textDocument/publishDiagnostics\n";
      }
      done();
    });
  });
}

void Backend::on_change(protocol::DidChangeParams params) {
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
    it->second.update(params.uri, std::move(*params.text));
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
  // Written straight into the message text, sized so that it is not grown (and copied) step
  // by step: a diagnostic takes about 250 bytes. A long publication is never held whole: it
  // is made in pieces while it is written, under the caller's lock.
  const std::size_t estimate = 128 + uri.size() + status.dynamic.diagnostics.size() * 256;
  editor_.publish_diagnostics([&](std::string &text, const transport::Spill &spill) {
    text.reserve(std::min(estimate, transport::whole_body_limit + transport::whole_body_limit / 4));
    protocol::JsonWriter out(text, &spill);
    protocol::write_publish_message(out, uri, status.dynamic.diagnostics);
  });
}

} // namespace quillet::server
