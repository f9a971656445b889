/*
 * Turns one checked file's result into the text quillet-check prints for it, as plain text lines,
 * one JSON object, SARIF results or GitHub workflow commands. It also tallies the file's findings
 * by severity and kind for the caller. report_file is the entry point for each file. For SARIF,
 * sarif_head is written once before all results and sarif_tail once after them; each file's
 * results go in between. display converts the protocol's positions to 1-based code point columns,
 * which matches the columnKind that sarif_head declares.
 */
#include "report.h"

#include <nlohmann/json.hpp>

#include "diff.h"
#include "protocol/encode.h"
#include "protocol/json_writer.h"
#include "util/position.h"

namespace quillet::check {
namespace {

using Json = nlohmann::json;

// The word printed in the text format; a value outside the four enumerators falls through to
// "error".
const char *severity_name(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  case Severity::Information:
    return "information";
  case Severity::Hint:
    return "hint";
  }
  return "error";
}

// SARIF knows only error, warning and note, so information and hints both become note.
const char *sarif_level(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  case Severity::Information:
  case Severity::Hint:
    break;
  }
  return "note";
}

// Workflow commands are error, warning and notice; the two lower severities share notice.
const char *github_command(Severity severity) {
  switch (severity) {
  case Severity::Error:
    return "error";
  case Severity::Warning:
    return "warning";
  case Severity::Information:
  case Severity::Hint:
    break;
  }
  return "notice";
}

std::string dump(const Json &json) {
  // Compact output (indent -1) with no ASCII escaping; the replace handler turns invalid UTF-8 in
  // a path or message into U+FFFD instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// A relative path as a URI reference: every byte but the unreserved ones and "/" escaped.
std::string uri_reference(std::string_view path) {
  // Each escaped byte becomes % and two uppercase hex digits, high nibble first: "a b/c" becomes
  // "a%20b/c", since a space is 0x20.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// The shortDescription text of each rule in the SARIF rule list.
const char *rule_description(FindingKind kind) {
  switch (kind) {
  case FindingKind::UndefinedMacro:
    return "A macro is used that neither the document nor the profile's macro files define.";
  case FindingKind::MissingArguments:
    return "A macro definition directive lacks its name or its body.";
  case FindingKind::UndefineInCondition:
    return "An %undefine inside a conditional macro body is not checked.";
  case FindingKind::TagAlignment:
    return "A tag's value does not start in the common column.";
  case FindingKind::Layout:
    return "The file's indentation, line ends or trailing white space are not in standard form.";
  case FindingKind::LicenseHeader:
    return "The license header is missing or outdated.";
  }
  return "";
}

// The defaultConfiguration level of each rule; every kind not named here is a note.
const char *rule_level(FindingKind kind) {
  switch (kind) {
  case FindingKind::UndefinedMacro:
    return "warning";
  case FindingKind::MissingArguments:
    return "error";
  default:
    return "note";
  }
}

/// 1-based line and column, counted in code points, of `position` of `d` in `text`. The
/// characters of a position count UTF-16 code units, or for a range of the macro grammar code
/// units up to its base and code points after it. A line past the end of the text keeps its
/// character as given; a character past the end of its line (which keeps a carriage return
/// before its line feed) counts the line's code points.
std::pair<std::uint64_t, std::uint64_t> display(const LineIndex &lines, std::string_view text,
                                                const Diagnostic &d, Position position) {
  // A line past the end of the text has nothing to measure, so its character is only made 1-based.
  const std::uint64_t line = std::uint64_t{position.line} + 1;
  const std::optional<std::string_view> own = lines.line(text, position.line, CarriageReturn::Kept);
  if (!own)
    return {line, std::uint64_t{position.character} + 1};
  std::uint32_t units = position.character;
  std::uint64_t points = 0;
  // Only units before code_point_base are UTF-16; the rest already count code points. Example:
  // base 3 and character 5 on an ASCII line give units 3 and points 2, so the column is 3 + 2 + 1
  // = 6.
  if (d.code_point_columns) {
    units = std::min(units, d.code_point_base);
    points = position.character - units;
  }
  return {line, std::uint64_t{utf16_to_code_points(*own, units)} + points + 1};
}

} // namespace

// % is escaped so an escape in the text cannot be mistaken for one made here; line ends are
// escaped so the command stays on one line. Colon and comma are escaped only in property values,
// where they separate properties.
std::string github_escape(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '%':
      out += "%25";
      break;
    case '\r':
      out += "%0D";
      break;
    case '\n':
      out += "%0A";
      break;
    case ':':
      out += property ? "%3A" : ":";
      break;
    case ',':
      out += property ? "%2C" : ",";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Rules are listed in kFindingKinds order, which each result's ruleIndex points into. The text
// stops inside the open results array.
std::string sarif_head() {
  Json rules = Json::array();
  for (const FindingKind kind : kFindingKinds) {
    rules.push_back({{"id", std::string(kind_name(kind))},
                     {"shortDescription", {{"text", rule_description(kind)}}},
                     {"defaultConfiguration", {{"level", rule_level(kind)}}}});
  }
  const Json driver = {{"name", "quillet-check"}, {"version", "0.1.1"}, {"rules", rules}};
  const std::string tool = dump(Json{{"driver", driver}});
  return "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\","
         "\"runs\":[{\"tool\":" +
         tool + ",\"columnKind\":\"unicodeCodePoints\",\"results\":[";
}

// Closes the results array, the run, the runs array and the log object.
std::string sarif_tail() { return "]}]}\n"; }

FileReport report_file(const FileResult &result, const ReportSettings &settings) {
  FileReport report;
  // A read error is printed and flagged, but any text or findings the file still has are reported
  // below as well.
  if (result.error) {
    report.err += "quillet-check: " + result.path + ": " + *result.error + "\n";
    report.io_error = true;
  }
  // Nothing was read and nothing found: only JSON prints a record, carrying the error; other
  // formats print nothing on standard output.
  if (result.error && result.text.empty() && result.diagnostics.empty()) {
    if (settings.format == Format::Json)
      report.out += dump(Json{{"path", result.path}, {"error", *result.error}}) + "\n";
    return report;
  }
  for (const Diagnostic &d : result.diagnostics) {
    // Severities 1 to 4 index by_severity directly, so slot 0 stays unused. A lower number is more
    // severe, so with the default fail_on of 2, errors and warnings fail the run.
    const int level = static_cast<int>(d.severity);
    if (level >= 1 && level <= 4)
      ++report.by_severity[level];
    ++report.by_kind[static_cast<std::size_t>(d.kind)];
    if (level <= settings.fail_on)
      report.failing = true;
  }
  if (settings.mode == FixMode::Write && result.fixed && !settings.quiet)
    report.err += "quillet-check: fixed " + result.path + "\n";
  // Diff mode prints only the diff of the fix, and nothing for a file without one; findings were
  // still counted above.
  if (settings.mode == FixMode::Diff) {
    if (result.fixed)
      report.out += unified_diff(result.text, *result.fixed, result.path);
    return report;
  }
  if (settings.format == Format::Json) {
    // The diagnostics as the server sends them, each with its kind; the members in the order
    // the JSON library writes them.
    protocol::JsonWriter out(report.out);
    out.raw("{\"diagnostics\":[");
    bool first_diagnostic = true;
    for (const Diagnostic &d : result.diagnostics) {
      if (!first_diagnostic)
        out.raw(',');
      first_diagnostic = false;
      protocol::write_with_kind(out, d);
    }
    // Each file ends with a newline, giving one JSON object per line.
    out.raw("],\"path\":").string(result.path).raw(",\"uri\":").string(result.uri).raw("}\n");
    return report;
  }
  // The line index is built once and shared by every diagnostic's start and end.
  const LineIndex lines(result.text);
  const std::string_view text = result.text;
  // Only SARIF uses this: results of this file are joined by a comma and a newline, with none
  // before the first.
  bool first = true;
  for (const Diagnostic &d : result.diagnostics) {
    const auto [line, column] = display(lines, text, d, d.range.start);
    const std::string_view kind = kind_name(d.kind);
    switch (settings.format) {
    case Format::Text:
      report.out += result.path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                    severity_name(d.severity) + ": " + d.message + " [" + std::string(kind) + "]\n";
      break;
    case Format::Github:
      report.out += std::string("::") + github_command(d.severity) +
                    " file=" + github_escape(result.path, true) + ",line=" + std::to_string(line) +
                    ",col=" + std::to_string(column) + ",title=" + std::string(kind) +
                    "::" + github_escape(d.message, false) + "\n";
      break;
    case Format::Sarif: {
      const auto [end_line, end_column] = display(lines, text, d, d.range.end);
      const std::string location =
          result.path.starts_with('/') ? result.uri : uri_reference(result.path);
      Json region = {{"startLine", line}, {"startColumn", column}};
      // The end is given only when it does not come before the start; a reversed range keeps just
      // its start.
      if (end_line > line || (end_line == line && end_column >= column)) {
        region["endLine"] = end_line;
        region["endColumn"] = end_column;
      }
      std::size_t rule_index = 0;
      // The kind's position in kFindingKinds, the order sarif_head listed the rules in; the loop
      // relies on d.kind being listed.
      while (kFindingKinds[rule_index] != d.kind)
        ++rule_index;
      const Json json = {
          {"ruleId", std::string(kind)},
          {"ruleIndex", rule_index},
          {"level", sarif_level(d.severity)},
          {"message", {{"text", d.message.view()}}},
          {"locations",
           Json::array({{{"physicalLocation",
                          {{"artifactLocation", {{"uri", location}}}, {"region", region}}}}})}};
      if (!first)
        report.out += ",\n";
      first = false;
      report.out += dump(json);
      break;
    }
    // JSON returned above; the case only completes the switch.
    case Format::Json:
      break;
    }
  }
  return report;
}

} // namespace quillet::check
