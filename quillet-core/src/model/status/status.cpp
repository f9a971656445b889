/*
 * Creates Status values and re-analyses a document from its full text, discarding earlier results
 * before parsing and formatting.
 */
#include "model/status/status.h"

#include <utility>

namespace quillet {

Status Status::lsp(Profile profile, Macroses macros) {
  Status status;
  status.profile = std::move(profile);
  status.macros = std::move(macros);
  return status;
}

Status Status::make_default() {
  Status status;
  status.macros = Macroses::make_default();
  return status;
}

void Status::update(std::string uri, std::string text) {
  dynamic = Dynamic{};
  macros.spec_reset();
  dynamic.file.uri = std::move(uri);
  dynamic.file.text = std::move(text);
  // Built from the stored copy, since `text` has been moved from.
  dynamic.file.lines = LineIndex(dynamic.file.text);
  parse();
  format();
}

} // namespace quillet
