// The semantic token legend announced to the editor.
#pragma once

#include <string>
#include <vector>

namespace quillet {

struct Legend {
  std::vector<std::string> token_types;
  std::vector<std::string> token_modifiers;
};

Legend legend();

} // namespace quillet
