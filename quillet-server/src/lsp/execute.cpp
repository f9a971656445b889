// workspace/executeCommand: the quillet.changeProfile command.
#include "lsp/backend.h"

#include <mutex>
#include <shared_mutex>

namespace quillet::lsp {

namespace {
// LSP message types for window/showMessage: 2 is a warning, 3 is information.
constexpr int message_warning = 2;
constexpr int message_info = 3;
constexpr std::string_view change_profile_command = "quillet.changeProfile";
} // namespace

// Any other command only shows a warning; the result is always null, and problems reach the user
// as messages.
Json Backend::on_execute(const protocol::ExecuteCommandParams &params) {
  if (params.command != change_profile_command) {
    client_.notify("window/showMessage",
                   Json{{"type", message_warning},
                        {"message", "Неизвестная команда: " + params.command}});
    return nullptr;
  }
  std::string target;
  if (params.target) {
    target = *params.target;
  } else {
    {
      // Without a target the first document the store yields is used; this read lock must end
      // before change_profile locks lock_ for writing.
      std::shared_lock guard(lock_);
      if (!documents_.empty())
        target = documents_.begin()->first;
    }
    if (target.empty()) {
      client_.notify("window/showMessage",
                     Json{{"type", message_warning},
                          {"message", "Нет открытых файлов для смены профиля."}});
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
    client_.notify("window/showMessage",
                   Json{{"type", message_warning},
                        {"message", "Файл " + uri + " не найден среди открытых"}});
    return;
  }
  // Reloads the profile and its macros, reanalyses the stored text under the held lock, and
  // publishes through publish_locked, since publish would lock again.
  const std::string name = select_profile(uri);
  auto [profile, macros] = load_profile(name);
  Status &status = it->second;
  status.profile = std::move(profile);
  status.macros = std::move(macros);
  // The text is copied out first, so update does not read from the status it rewrites.
  std::string text = status.dynamic.file.text;
  status.update(uri, std::move(text));
  publish_locked(uri, status);
  client_.notify("window/showMessage",
                 Json{{"type", message_info},
                      {"message", "Профиль для файла '" + uri + "' переключён на '" + name +
                                      "'"}});
}

} // namespace quillet::lsp
