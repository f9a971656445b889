// Encoding of analysis results into protocol JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "model/diagnostic/diagnostic.h"
#include "util/range.h"

namespace quillet::protocol {

using Json = nlohmann::json;

Json encode(const Position &position);
Json encode(const Range &range);
/// range, severity, message, and source when set; nothing else.
Json encode(const Diagnostic &diagnostic);
/// title, kind, diagnostics, edit.changes (the one document), isPreferred.
Json encode(const CodeAction &action);

} // namespace quillet::protocol
