// Profile selection (the question to the user) and loading. Neither takes the store's lock.
#include "lsp/backend.h"

#include <iostream>

#include "config/config.h"
#include "profile/profile.h"

namespace quillet::lsp {

std::string Backend::select_profile(const std::string &uri) {
  const std::vector<std::string> names = profile_names(config::load());
  if (names.empty()) {
    client_.show_message(transport::message_type::warning,
                         "Не найдено профилей — файл " + uri +
                             " будет проанализирован с 'velmora'");
    return "velmora";
  }
  transport::ActionAnswer answer = client_.show_message_request(
      transport::message_type::info, "Выберите профиль для файла:\n" + uri, names);
  if (answer.kind == transport::ActionAnswer::Kind::Action)
    return std::move(answer.title);
  // Dismissed, an error answer, an answer that is no action item, or no connection.
  return "default";
}

std::pair<Profile, Macroses> Backend::load_profile(std::string_view name) {
  return quillet::load_profile(config::load(), name, std::cerr);
}

} // namespace quillet::lsp
