// Profile selection (the question to the user) and loading. Neither takes the store's lock.
#include "server/backend.h"

#include <iostream>

#include "config/config.h"
#include "profile/profile.h"

namespace quillet::lsp {

namespace {

/// The name that an answer to the profile question yields.
std::string chosen_name(transport::ActionAnswer answer) {
  if (answer.kind == transport::ActionAnswer::Kind::Action)
    return std::move(answer.title);
  // Dismissed, an error answer, an answer that is no action item, or no connection.
  return "default";
}

std::string no_profile_warning(const std::string &uri) {
  return "Не найдено профилей — файл " + uri + " будет проанализирован с 'velmora'";
}

} // namespace

std::string Backend::select_profile(const std::string &uri) {
  const std::vector<std::string> names = profile_names(config::load());
  if (names.empty()) {
    client_.show_message(transport::message_type::warning, no_profile_warning(uri));
    return "velmora";
  }
  return chosen_name(client_.show_message_request(transport::message_type::info,
                                                  "Выберите профиль для файла:\n" + uri, names));
}

void Backend::select_profile_async(const std::string &uri, std::function<void(std::string)> done) {
  const std::vector<std::string> names = profile_names(config::load());
  if (names.empty()) {
    client_.show_message(transport::message_type::warning, no_profile_warning(uri));
    done("velmora");
    return;
  }
  client_.show_message_request_async(transport::message_type::info,
                                     "Выберите профиль для файла:\n" + uri, names,
                                     [done = std::move(done)](transport::ActionAnswer answer) {
                                       done(chosen_name(std::move(answer)));
                                     });
}

std::pair<Profile, Macroses> Backend::load_profile(std::string_view name) {
  return quillet::load_profile(config::load(), name, std::cerr);
}

} // namespace quillet::lsp
