// Protocol JSON for positions, diagnostics, code actions and completion items. The writer
// functions put the keys in the order the JSON library sorts them, so both forms give the
// same text.
#include "protocol/encode.h"

namespace quillet::protocol {

Json encode(const Position &position) {
  return Json{{"line", position.line}, {"character", position.character}};
}

Json encode(const Range &range) {
  return Json{{"start", encode(range.start)}, {"end", encode(range.end)}};
}

// Severity goes out as its integer value. An empty source is left out rather than written as an
// empty string, the same as in write.
Json encode(const Diagnostic &diagnostic) {
  Json out{{"range", encode(diagnostic.range)},
           {"severity", static_cast<int>(diagnostic.severity)},
           {"message", diagnostic.message.view()}};
  if (!diagnostic.source.empty())
    out["source"] = diagnostic.source.view();
  return out;
}

// The diagnostics an action fixes are looked up by index into findings.diagnostics. All of its
// edits go under changes keyed by the one document uri, so an action never edits another document.
Json encode(const Findings &findings, const CodeAction &action, const std::string &uri) {
  Json diagnostics = Json::array();
  for (const std::uint32_t index : findings.fixed_by(action))
    diagnostics.push_back(encode(findings.diagnostics[index]));
  Json edits = Json::array();
  for (const auto &edit : findings.edits_of(action))
    edits.push_back(Json{{"range", encode(edit.range)}, {"newText", edit.new_text}});
  Json changes = Json::object();
  changes[uri] = std::move(edits);
  return Json{{"title", action.title.view()},
              {"kind", action.kind},
              {"diagnostics", std::move(diagnostics)},
              {"edit", Json{{"changes", std::move(changes)}}},
              {"isPreferred", action.is_preferred}};
}

Json encode_hover(std::string markdown) {
  return Json{{"contents", Json{{"kind", "markdown"}, {"value", std::move(markdown)}}}};
}

Json encode_location(const std::string &uri, const Range &range) {
  return Json{{"uri", uri}, {"range", encode(range)}};
}

// Keys follow the library's sorted order, character before line, so this text equals the dump of
// encode(position).
void write(JsonWriter &out, const Position &position) {
  out.raw("{\"character\":").number(position.character);
  out.raw(",\"line\":").number(position.line).raw('}');
}

// end sorts before start, so the end is written first.
void write(JsonWriter &out, const Range &range) {
  out.raw("{\"end\":");
  write(out, range.end);
  out.raw(",\"start\":");
  write(out, range.start);
  out.raw('}');
}

namespace {

/// The members of a diagnostic after the opening brace, from `message` on.
void write_members(JsonWriter &out, const Diagnostic &diagnostic) {
  // Starts at message because message, range, severity and source are already in sorted order.
  // kind sorts before all of them, so write_with_kind can put it first and share the rest.
  out.raw("\"message\":").string(diagnostic.message).raw(",\"range\":");
  write(out, diagnostic.range);
  out.raw(",\"severity\":").number(static_cast<std::uint64_t>(diagnostic.severity));
  if (!diagnostic.source.empty())
    out.raw(",\"source\":").string(diagnostic.source);
  // Closes the object whose brace the caller opened.
  out.raw('}');
}

} // namespace

void write(JsonWriter &out, const Diagnostic &diagnostic) {
  out.raw('{');
  write_members(out, diagnostic);
}

void write_with_kind(JsonWriter &out, const Diagnostic &diagnostic) {
  out.raw("{\"kind\":").string(kind_name(diagnostic.kind)).raw(',');
  write_members(out, diagnostic);
}

void write(JsonWriter &out, const Findings &findings, const CodeAction &action,
           std::string_view uri) {
  // Members in sorted order: diagnostics, edit, isPreferred, kind, title.
  out.raw("{\"diagnostics\":[");
  bool first = true;
  for (const std::uint32_t index : findings.fixed_by(action)) {
    if (!first)
      out.raw(',');
    first = false;
    write(out, findings.diagnostics[index]);
    // Each boundary falls after a complete element, so a spill hands on only whole values and
    // never splits one.
    out.boundary();
  }
  // The uri is a key, written through string() so that it gets the same escaping as a value.
  out.raw("],\"edit\":{\"changes\":{").string(uri).raw(":[");
  first = true;
  for (const TextEdit &edit : findings.edits_of(action)) {
    if (!first)
      out.raw(',');
    first = false;
    out.raw("{\"newText\":").string(edit.new_text).raw(",\"range\":");
    write(out, edit.range);
    out.raw('}');
    out.boundary();
  }
  // The bracket and two braces close, in turn, the edits array, the changes object and the edit
  // object.
  out.raw("]}},\"isPreferred\":").boolean(action.is_preferred);
  out.raw(",\"kind\":").string(action.kind).raw(",\"title\":").string(action.title).raw('}');
}

void write_publish_params(JsonWriter &out, std::string_view uri,
                          std::span<const Diagnostic> diagnostics) {
  out.raw("{\"diagnostics\":[");
  bool first = true;
  for (const Diagnostic &diagnostic : diagnostics) {
    if (!first)
      out.raw(',');
    first = false;
    write(out, diagnostic);
    out.boundary();
  }
  // No version member is written; diagnostics sorts before uri.
  out.raw("],\"uri\":").string(uri).raw('}');
}

void write_publish_message(JsonWriter &out, std::string_view uri,
                           std::span<const Diagnostic> diagnostics) {
  // jsonrpc, method and params are already in sorted order, so the prefix can be fixed text.
  out.raw(R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":)");
  write_publish_params(out, uri, diagnostics);
  out.raw('}');
}

// A findings set with no actions gives an empty array, [].
void write_actions(JsonWriter &out, const Findings &findings, std::string_view uri) {
  out.raw('[');
  bool first = true;
  for (const CodeAction &action : findings.actions) {
    if (!first)
      out.raw(',');
    first = false;
    write(out, findings, action, uri);
    out.boundary();
  }
  out.raw(']');
}

void write_completion(JsonWriter &out, std::span<const CompletionItem> items) {
  out.raw('[');
  // One buffer is reused for every label, so its memory is kept from item to item.
  std::string label;
  bool first = true;
  for (const CompletionItem &item : items) {
    if (!first)
      out.raw(',');
    first = false;
    // The shown label is prefix, label and suffix joined; for example "a", "b" and "c" give "abc".
    label.assign(item.label_prefix).append(item.label).append(item.label_suffix);
    out.raw("{\"detail\":").string(item.detail);
    // Snippet items insert insert_text and add insertTextFormat 2, which the protocol reads as a
    // snippet. Other items insert the full joined label. The keys still follow sorted order.
    out.raw(",\"documentation\":").string(item.documentation).raw(",\"insertText\":");
    // A macro item inserts its label.
    if (item.snippet)
      out.string(item.insert_text).raw(",\"insertTextFormat\":2");
    else
      out.string(label);
    out.raw(",\"kind\":").number(static_cast<std::uint64_t>(item.kind));
    out.raw(",\"label\":").string(label).raw('}');
  }
  out.raw(']');
}

} // namespace quillet::protocol
