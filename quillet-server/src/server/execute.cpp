// workspace/executeCommand: the quillet.changeProfile command.
#include "server/backend.h"

#include <iostream>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "protocol/capabilities.h"
#include "protocol/window.h"

namespace quillet::server {

namespace {
using protocol::message_type::info;
using protocol::message_type::warning;
} // namespace

void Backend::on_execute(const protocol::ExecuteCommandParams &params, std::function<void()> done) {
  if (params.command != protocol::change_profile_command) {
    editor_.show_message(warning, "Неизвестная команда: " + params.command);
    done();
    return;
  }
  std::string target;
  if (params.target) {
    target = *params.target;
  } else {
    {
      std::shared_lock guard(lock_);
      if (!documents_.empty())
        target = documents_.begin()->first;
    }
    if (target.empty()) {
      editor_.show_message(warning, "Нет открытых файлов для смены профиля.");
      done();
      return;
    }
  }
  change_profile(target, std::move(done));
}

void Backend::change_profile(const std::string &uri, std::function<void()> done) {
  {
    std::shared_lock guard(lock_);
    if (!documents_.contains(uri)) {
      guard.unlock();
      editor_.show_message(warning, "Файл " + uri + " не найден среди открытых");
      done();
      return;
    }
  }
  // The question holds neither a worker nor the store's lock while the user thinks: other
  // documents and requests are served meanwhile, and the switch runs as a continuation.
  select_profile(
      uri, [this, uri = std::string(uri), done = std::move(done)](std::string name) mutable {
        editor_.resume(
            [this, uri = std::move(uri), name = std::move(name), done = std::move(done)]() mutable {
              // A failure here fails the switch alone; the request is still answered.
              try {
                apply_profile(uri, name);
              } catch (const std::bad_alloc &) {
                std::cerr << "Не хватило памяти, сообщение отброшено: workspace/executeCommand\n";
              } catch (...) {
              }
              done();
            });
      });
}

void Backend::apply_profile(const std::string &uri, const std::string &name) {
  // The macro files are read before the lock is taken; the document is looked up again, as it
  // may have been closed or changed while the question was open, and re-analysed from its
  // current text under the write side.
  auto [profile, macros] = load_profile(name);
  {
    std::unique_lock guard(lock_);
    auto it = documents_.find(uri);
    if (it != documents_.end()) {
      Status &status = it->second;
      status.profile = std::move(profile);
      status.macros = std::move(macros);
      std::string text = status.dynamic.file.text;
      status.update(uri, std::move(text));
      publish_locked(uri, status);
      guard.unlock();
      editor_.show_message(info, "Профиль для файла '" + uri + "' переключён на '" + name + "'");
      return;
    }
  }
  editor_.show_message(warning, "Файл " + uri + " не найден среди открытых");
}

} // namespace quillet::server
