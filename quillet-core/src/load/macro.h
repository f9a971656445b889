// Reading a profile's macro definition files into a macro table. Problems go to `err`
// (standard error in the server), one line each.
#pragma once

#include <iosfwd>

#include "model/config.h"
#include "model/macros/macros.h"

namespace quillet {

/// Adds every definition found under `macros.path` to `table`. Returns false when it stopped at
/// a path entry whose metadata could not be read; the table keeps what was added before.
bool load(const Macros &macros, Macroses &table, std::ostream &err);

} // namespace quillet
