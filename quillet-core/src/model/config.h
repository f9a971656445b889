// Configuration types: plain values, copied freely. Every document holds its own Profile copy.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quillet {

struct Maintainer {
  std::string name;
  std::string mail;
  friend bool operator==(const Maintainer &, const Maintainer &) = default;
};

struct Macros {
  /// Macro definition files or directories, processed in order.
  std::vector<std::string> path;
  /// Macro names the macro check neither reports nor replaces.
  std::vector<std::string> skip;
  friend bool operator==(const Macros &, const Macros &) = default;
};

/// One element of `order`: a single tag name or a group of names.
using Node = std::variant<std::string, std::vector<std::string>>;

struct Order {
  std::vector<Node> order;
  std::vector<std::string> mandatory;
  friend bool operator==(const Order &, const Order &) = default;
};

/// A default-constructed Profile is the empty profile.
struct Profile {
  Maintainer maintainer;
  std::vector<std::string> plugins;
  Macros macros;
  Order tags;
  friend bool operator==(const Profile &, const Profile &) = default;
};

struct Config {
  std::map<std::string, Profile> profile;
  /// The built-in configuration: the empty profiles "default" and "velmora".
  static Config make_default();
  friend bool operator==(const Config &, const Config &) = default;
};

} // namespace quillet
