// Everything the server knows about one open spec document, and the update pipeline that
// re-analyses it from its full text.
//
// A Status has no lock: it is changed only by one task at a time (before it enters the
// document store, or under the store's write lock) and read under the store's read lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/config.h"
#include "model/diagnostic/diagnostic.h"
#include "model/macros/macros.h"
#include "model/status/parser/match.h"
#include "model/unit/statement.h"
#include "util/position.h"
#include "util/range.h"

namespace quillet {

struct File {
  std::string uri = "file:///";
  std::string text;
  /// Where the lines of `text` start; set with the text by update.
  LineIndex lines;
};

/// A recorded tag line.
struct Tag {
  std::string name;  // as written, e.g. "BuildRequires"
  std::string value; // the value as written, up to the line feed
  Range range;       // range of the value
  friend bool operator==(const Tag &, const Tag &) = default;
};

struct Spec {
  /// The package name: processed value of the last Name tag.
  std::string name;
  std::vector<Tag> tags;
};

/// A distinct conditional opener line.
struct Condition {
  std::string name;
  Range name_range;
  std::string body;
  Range body_range;
  friend bool operator==(const Condition &, const Condition &) = default;
};

struct OpenCondition {
  bool else_seen = false;
  std::size_t condition = 0; // index into SpecFile::conditions
  friend bool operator==(const OpenCondition &, const OpenCondition &) = default;
};

struct SpecFile {
  std::vector<Condition> conditions;
};

/// Results of one analysis; replaced whole at the start of every update. The findings
/// (`diagnostics`, `actions` and the lists the actions refer to) come from the base.
struct Dynamic : Findings {
  File file;
  Spec spec;
  SpecFile specfile;
  std::vector<OpenCondition> open_conditions;
  std::vector<Statement> statements;
};

struct Status {
  Profile profile;
  Dynamic dynamic;
  Macroses macros;

  /// A Status for a newly opened document under a loaded profile.
  static Status lsp(Profile profile, Macroses macros);
  /// A Status without a profile: empty profile, default macro table.
  static Status make_default();

  /// Re-analyses the document from its full text. Never fails.
  void update(std::string uri, std::string text);

  // Pipeline stages, called by update in this order.
  void parse();
  void recognize();
  void format();

  // Line handlers, called by recognize with the statement's first line, its text and the match.
  void handle_tag(std::uint32_t line, std::string_view text, const LineMatch &match);
  void handle_section(std::uint32_t line, std::string_view text, const LineMatch &match);
  void handle_condition(std::uint32_t line, std::string_view text, const LineMatch &match);
  void handle_directive(std::uint32_t line, std::string_view text, const LineMatch &match);

  /// The macro check: reports unknown macros in `text` (first line `line`, starting at character
  /// `column` of that line), collects definitions from conditional forms, and returns `text`
  /// with the resolvable simple and braced uses replaced by their trimmed values.
  std::string process_macros(std::string_view text, std::uint32_t line, std::uint32_t column);
};

} // namespace quillet
