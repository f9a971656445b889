// Profile selection (the question to the user) and loading. Neither takes the store's lock.
#include "server/backend.h"

#include <iostream>

#include "config/config.h"
#include "profile/profile.h"
#include "protocol/window.h"

namespace quillet::server {

namespace {

/// The name that an answer to the profile question yields.
std::string chosen_name(protocol::ActionAnswer answer) {
  if (answer.kind == protocol::ActionAnswer::Kind::Action)
    return std::move(answer.title);
  // Dismissed, an error answer, an answer that is no action item, or no connection.
  return "default";
}

std::string no_profile_warning(const std::string &uri) {
  return "Не найдено профилей — файл " + uri + " будет проанализирован с 'velmora'";
}

} // namespace

void Backend::select_profile(const std::string &uri, std::function<void(std::string)> done) {
  const std::vector<std::string> names = profile_names(config::load());
  if (names.empty()) {
    editor_.show_message(protocol::message_type::warning, no_profile_warning(uri));
    done("velmora");
    return;
  }
  editor_.show_message_request(protocol::message_type::info, "Выберите профиль для файла:\n" + uri,
                               names, [done = std::move(done)](protocol::ActionAnswer answer) {
                                 done(chosen_name(std::move(answer)));
                               });
}

std::pair<Profile, Macroses> Backend::load_profile(std::string_view name) {
  return quillet::load_profile(config::load(), name, std::cerr);
}

} // namespace quillet::server
