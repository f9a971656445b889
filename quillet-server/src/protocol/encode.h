// Encoding of analysis results into protocol JSON: as JSON values (small, rare answers) and
// straight into message text with the JSON writer (diagnostics, code actions, completion
// lists), both giving the same text. quillet-check's JSON report uses the same encoders.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assist/assist.h"
#include "model/diagnostic/diagnostic.h"
#include "protocol/json_writer.h"
#include "util/range.h"

namespace quillet::protocol {

using Json = nlohmann::json;

Json encode(const Position &position);
Json encode(const Range &range);
/// range, severity, message, and source when set; nothing else.
Json encode(const Diagnostic &diagnostic);
/// title, kind, diagnostics, edit.changes (the document `uri`), isPreferred.
Json encode(const Findings &findings, const CodeAction &action, const std::string &uri);
/// The result of textDocument/hover: Markdown contents.
Json encode_hover(std::string markdown);
/// A location: the document `uri` and a range in it.
Json encode_location(const std::string &uri, const Range &range);

void write(JsonWriter &out, const Position &position);
void write(JsonWriter &out, const Range &range);
void write(JsonWriter &out, const Diagnostic &diagnostic);
/// The diagnostic with its finding kind as member `kind` (the name quillet-check reports).
void write_with_kind(JsonWriter &out, const Diagnostic &diagnostic);
void write(JsonWriter &out, const Findings &findings, const CodeAction &action,
           std::string_view uri);
/// The params of textDocument/publishDiagnostics without a version.
void write_publish_params(JsonWriter &out, std::string_view uri,
                          std::span<const Diagnostic> diagnostics);
/// The whole textDocument/publishDiagnostics notification, without a version.
void write_publish_message(JsonWriter &out, std::string_view uri,
                           std::span<const Diagnostic> diagnostics);
/// The array of every action of `findings`.
void write_actions(JsonWriter &out, const Findings &findings, std::string_view uri);
/// The array of completion items.
void write_completion(JsonWriter &out, std::span<const CompletionItem> items);

} // namespace quillet::protocol
