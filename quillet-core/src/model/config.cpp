/*
 * Builds the built-in configuration, with two named, empty profiles.
 */
#include "model/config.h"

namespace quillet {

Config Config::make_default() {
  Config config;
  config.profile.emplace("default", Profile{});
  config.profile.emplace("velmora", Profile{});
  return config;
}

} // namespace quillet
