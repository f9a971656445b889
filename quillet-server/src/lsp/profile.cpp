// Profile selection (the question to the user) and loading. Neither takes the store's lock.
#include "lsp/backend.h"

#include <iostream>

#include "config/config.h"
#include "profile/profile.h"

namespace quillet::lsp {

namespace {
constexpr int message_warning = 2;
constexpr int message_info = 3;
} // namespace

std::string Backend::select_profile(const std::string &uri) {
  const std::vector<std::string> names = profile_names(config::load());
  if (names.empty()) {
    client_.notify("window/showMessage",
                   Json{{"type", message_warning},
                        {"message", "Не найдено профилей — файл " + uri +
                                        " будет проанализирован с 'velmora'"}});
    return "velmora";
  }
  Json actions = Json::array();
  for (const auto &name : names)
    actions.push_back(Json{{"title", name}});
  const transport::Reply reply = client_.request(
      "window/showMessageRequest", Json{{"type", message_info},
                                        {"message", "Выберите профиль для файла:\n" + uri},
                                        {"actions", std::move(actions)}});
  if (reply.kind == transport::Reply::Kind::Result && reply.value.is_object()) {
    auto title = reply.value.find("title");
    if (title != reply.value.end() && title->is_string())
      return title->get<std::string>();
  }
  // Dismissed (null), an error answer, an answer that is no action item, or no connection.
  return "default";
}

std::pair<Profile, Macroses> Backend::load_profile(std::string_view name) {
  return quillet::load_profile(config::load(), name, std::cerr);
}

} // namespace quillet::lsp
