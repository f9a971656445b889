// Placeholder until this area lands.
#include "model/diagnostic/messages.h"
namespace quillet {
Diagnostic macros_deficiency_arguments(std::string_view name, Range range) {
  return Diagnostic{range, Severity::Error, std::string(name), std::nullopt};
}
std::string replace_macro(std::string_view text, const Type &, std::string_view) { return std::string(text); }
} // namespace quillet
