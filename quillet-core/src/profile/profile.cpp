// Turning a profile name into the Profile and the macro table loaded for it.
#include "profile/profile.h"

#include "load/macro.h"

namespace quillet {

std::vector<std::string> profile_names(const Config &config) {
  std::vector<std::string> names;
  names.reserve(config.profile.size());
  for (const auto &entry : config.profile)
    names.push_back(entry.first);
  return names; // std::map<std::string, ...> already iterates in ascending byte order
}

std::pair<Profile, Macroses> load_profile(const Config &config, std::string_view name,
                                          std::ostream &err) {
  Macroses table = Macroses::make_default();
  const auto it = config.profile.find(std::string(name));
  if (it == config.profile.end())
    return {Profile{}, std::move(table)};
  Profile profile = it->second;
  (void)load(profile.macros, table, err);
  return {std::move(profile), std::move(table)};
}

} // namespace quillet
