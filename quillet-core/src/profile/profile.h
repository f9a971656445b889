// Turning a profile name into the Profile and the macro table loaded for it.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/config.h"
#include "model/macros/macros.h"

namespace quillet {

/// Profile names of `config` in ascending byte order.
std::vector<std::string> profile_names(const Config &config);

/// A copy of the named profile and a fresh table filled from its macro files. An unknown name
/// gives the empty profile and the built-in-only table. Never fails; file problems go to `err`.
std::pair<Profile, Macroses> load_profile(const Config &config, std::string_view name,
                                          std::ostream &err);

} // namespace quillet
