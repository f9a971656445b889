// Diagnostics shared by several analysers.
#include "model/diagnostic/messages.h"

#include <optional>
#include <string>
#include <utility>

namespace quillet {

// Puts `name` between single quotes in the message and passes false as the last field, where the
// unknown-macro warning in the macro check passes true.
Diagnostic macros_deficiency_arguments(std::string_view name, Range range) {
  std::string message = "Недостаточно аргумаентов в макросе: '";
  message += name;
  message += '\'';
  return Diagnostic{range, Severity::Error, message, SharedText(), FindingKind::MissingArguments,
                    false};
}

} // namespace quillet
