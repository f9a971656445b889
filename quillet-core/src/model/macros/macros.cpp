// Placeholder until this area lands.
#include "model/macros/macros.h"
namespace quillet {
Macroses Macroses::make_default() { Macroses m; m.builtins = register_builtins(); return m; }
void Macroses::insert(std::string name, Macro definition) { macros.insert_or_assign(std::move(name), std::move(definition)); }
void Macroses::from_conf(std::string, std::string, std::string, Range) {}
void Macroses::from_spec(std::string, std::string, std::string, Range) {}
void Macroses::spec_reset() {}
const Macro *Macroses::find(std::string_view name) const { auto it = macros.find(name); return it == macros.end() ? nullptr : &it->second; }
} // namespace quillet
