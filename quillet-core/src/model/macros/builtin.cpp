// Placeholder until this area lands.
#include "model/macros/macros.h"
namespace quillet {
std::map<std::string_view, Builtin> register_builtins() { return {}; }
} // namespace quillet
