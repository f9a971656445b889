// Protocol JSON for positions, diagnostics and code actions.
#include "protocol/encode.h"

namespace quillet::protocol {

Json encode(const Position &position) {
  return Json{{"line", position.line}, {"character", position.character}};
}

Json encode(const Range &range) {
  return Json{{"start", encode(range.start)}, {"end", encode(range.end)}};
}

Json encode(const Diagnostic &diagnostic) {
  Json out{{"range", encode(diagnostic.range)},
           {"severity", static_cast<int>(diagnostic.severity)},
           {"message", diagnostic.message}};
  if (diagnostic.source)
    out["source"] = *diagnostic.source;
  return out;
}

Json encode(const CodeAction &action) {
  Json diagnostics = Json::array();
  for (const auto &diagnostic : action.diagnostics)
    diagnostics.push_back(encode(diagnostic));
  Json edits = Json::array();
  for (const auto &edit : action.edits)
    edits.push_back(Json{{"range", encode(edit.range)}, {"newText", edit.new_text}});
  Json changes = Json::object();
  changes[action.uri] = std::move(edits);
  return Json{{"title", action.title},
              {"kind", action.kind},
              {"diagnostics", std::move(diagnostics)},
              {"edit", Json{{"changes", std::move(changes)}}},
              {"isPreferred", action.is_preferred}};
}

} // namespace quillet::protocol
