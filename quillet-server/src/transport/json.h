// Conversion of parsed (simdjson DOM) values into owned nlohmann-json values, for the few places
// that keep a value beyond the parse of its frame (request ids, answers to our own requests).
#pragma once

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <string>
#include <variant>

#include "transport/writer.h"

namespace quillet::transport {

using Json = nlohmann::json;

/// JSON text already serialised by the protocol encoder; sent as it is.
struct EncodedJson {
  std::string text;
};

/// JSON text that is made while it is written (see MessageWriter::write_made): for answers too
/// long to be held whole. Whatever `make` reads must stay unchanged until the answer is
/// written; the maker may own what keeps it so (a lock).
struct MadeJson {
  BodyMaker make;
};

/// What a request handler answers: a JSON value, JSON text already serialised, or JSON text
/// made while it is written.
using Answer = std::variant<Json, EncodedJson, MadeJson>;

/// A deep copy of `element`.
Json to_json(simdjson::dom::element element);

/// Serialises `value` for the wire; invalid UTF-8 in strings is replaced, never thrown.
std::string dump(const Json &value);

} // namespace quillet::transport
