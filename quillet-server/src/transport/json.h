// Conversion of parsed (simdjson DOM) values into owned nlohmann-json values, for the few places
// that keep a value beyond the parse of its frame (request ids, answers to our own requests).
#pragma once

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <string>

namespace quillet::transport {

using Json = nlohmann::json;

/// A deep copy of `element`.
Json to_json(simdjson::dom::element element);

/// Serialises `value` for the wire; invalid UTF-8 in strings is replaced, never thrown.
std::string dump(const Json &value);

} // namespace quillet::transport
