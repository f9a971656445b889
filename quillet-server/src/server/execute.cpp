// workspace/executeCommand: the quillet.changeProfile command.
#include "server/backend.h"

#include <mutex>
#include <shared_mutex>

namespace quillet::lsp {

namespace {
using transport::message_type::info;
using transport::message_type::warning;
constexpr std::string_view change_profile_command = "quillet.changeProfile";
} // namespace

Json Backend::on_execute(const protocol::ExecuteCommandParams &params) {
  if (params.command != change_profile_command) {
    client_.show_message(warning, "Неизвестная команда: " + params.command);
    return nullptr;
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
      client_.show_message(warning, "Нет открытых файлов для смены профиля.");
      return nullptr;
    }
  }
  change_profile(target);
  return nullptr;
}

void Backend::change_profile(const std::string &uri) {
  // The write side is held from the lookup through the user's answer to the confirmation:
  // every other handler that uses the store waits meanwhile.
  std::unique_lock guard(lock_);
  auto it = documents_.find(uri);
  if (it == documents_.end()) {
    client_.show_message(warning, "Файл " + uri + " не найден среди открытых");
    return;
  }
  const std::string name = select_profile(uri);
  auto [profile, macros] = load_profile(name);
  Status &status = it->second;
  status.profile = std::move(profile);
  status.macros = std::move(macros);
  std::string text = status.dynamic.file.text;
  status.update(uri, std::move(text));
  publish_locked(uri, status);
  client_.show_message(info, "Профиль для файла '" + uri + "' переключён на '" + name + "'");
}

} // namespace quillet::lsp
