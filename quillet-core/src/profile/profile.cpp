// Placeholder until this area lands.
#include "profile/profile.h"
namespace quillet {
std::vector<std::string> profile_names(const Config &config) { std::vector<std::string> n; for (auto &[k, v] : config.profile) n.push_back(k); return n; }
std::pair<Profile, Macroses> load_profile(const Config &, std::string_view, std::ostream &) { return {Profile{}, Macroses::make_default()}; }
} // namespace quillet
