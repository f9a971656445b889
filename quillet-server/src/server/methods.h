// The method table: every protocol method the server handles, bound to the Backend.
#pragma once

#include <vector>

#include "server/backend.h"
#include "transport/connection.h"

namespace quillet::server {

/// Sorted by method name. Entries refer to `backend`, which must outlive them.
std::vector<transport::Method> method_table(Backend &backend);

/// Serves the protocol on `connection` with `backend`'s handlers behind the life-cycle gate,
/// until `exit` or the end of input.
void serve(transport::Connection &connection, Backend &backend);

} // namespace quillet::server
