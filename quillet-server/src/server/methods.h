// The method table: every protocol method the server handles, bound to the Backend.
#pragma once

#include <vector>

#include "server/backend.h"
#include "transport/connection.h"

namespace quillet::lsp {

/// Sorted by method name. Entries refer to `backend`, which must outlive them.
std::vector<transport::Method> method_table(Backend &backend);

} // namespace quillet::lsp
