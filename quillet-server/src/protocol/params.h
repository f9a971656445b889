// Typed params of the handled protocol methods, decoded straight from the parsed frame.
// Every decoder returns nothing when the params lack what the handler needs; document URIs
// are normalised (an URI that is no absolute URL makes the params invalid).
#pragma once

#include <optional>
#include <string>

#include <simdjson.h>

#include "util/range.h"

namespace quillet::protocol {

using Params = simdjson::simdjson_result<simdjson::dom::element>;

/// textDocument.uri only: didClose, codeAction, semanticTokens/full.
struct DocumentParams {
  std::string uri;
};

/// textDocument.uri and position: hover, completion, definition.
struct PositionParams {
  std::string uri;
  Position position; // character in UTF-16 code units
};

struct DidOpenParams {
  std::string uri;
  std::string text;
};

struct DidChangeParams {
  std::string uri;
  /// The text of the first content change; nothing when the list is empty.
  std::optional<std::string> text;
};

struct ExecuteCommandParams {
  std::string command;
  /// The first argument when it is a string that parses as an absolute URL, normalised.
  std::optional<std::string> target;
};

std::optional<DocumentParams> decode_document(Params params);
std::optional<PositionParams> decode_position(Params params);
std::optional<DidOpenParams> decode_did_open(Params params);
std::optional<DidChangeParams> decode_did_change(Params params);
std::optional<ExecuteCommandParams> decode_execute_command(Params params);

} // namespace quillet::protocol
