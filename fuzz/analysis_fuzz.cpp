// Fuzz target of the whole analysis: document text in. The document is analysed under a profile
// with every setting on (license header check, skipped names, macro files), then hover,
// completion, definition and the stored code actions are asked for at positions taken from the
// input, including positions past the end of a line or of the document. Properties: nothing
// crashes; every range runs forwards; every text handed to the editor is valid UTF-8 when the
// document is; an update over an earlier analysis gives the same result as a fresh one; the line
// patterns matched by hand on ASCII statements find what PCRE2 finds.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/assist.h"
#include "common.h"
#include "model/status/parser/patterns.h"
#include "model/status/status.h"
#include "profile/profile.h"
#include "util/utf8.h"

using namespace quillet;

namespace {

constexpr std::string_view uri = "file:///fuzz/package.spec";

// Built once per process by the static initialiser, so every input is analysed against the same
// profile and macro table, and the macro file is written only once into the scratch directory.
const std::pair<Profile, Macroses> &profile_and_table() {
  static const std::pair<Profile, Macroses> loaded = [] {
    const auto macro_file = fuzz::scratch_dir() / "macros.fuzz";
    // Covers a tab separator, a parametric macro with options, a backslash-continued body, a Lua
    // body spanning lines and a name and body outside ASCII.
    std::ofstream(macro_file) << "%_prefix\t/usr\n"
                                 "%_bindir %{_prefix}/bin\n"
                                 "%_libdir %{_prefix}/lib64\n"
                                 "%with_tests 1\n"
                                 "%fuzz_func(a:b) %{-a:yes} %1 \\\n"
                                 "    continued\n"
                                 "%fuzz_lua %{lua:\n"
                                 "  print(\"x\")\n"
                                 "}\n"
                                 "%Ω_name unicode body 𝄞\n";
    Profile profile;
    profile.maintainer = {"Fuzz Maintainer", "fuzz@example.org"};
    // An unknown plugin name sits next to a real one, so the profile loader's handling of names it
    // does not know is exercised on every run.
    profile.plugins = {"velmora-header", "unknown-plugin"};
    profile.macros.path = {macro_file.string()};
    // The system macro file is added only when it exists, so the target still runs where the RPM
    // macros are not installed.
    if (std::filesystem::exists("/usr/lib/rpm/macros"))
      profile.macros.path.push_back("/usr/lib/rpm/macros");
    // `_libdir` is also defined in the macro file above, so skipping meets a name the table really
    // holds.
    profile.macros.skip = {"_libdir", "skipped_name", "python3_sitelib"};
    // Order entries mix a single tag and a group of tags, covering both forms an entry may take.
    profile.tags.order = {std::string("Name"), std::vector<std::string>{"Version", "Release"}};
    profile.tags.mandatory = {"Name", "License"};
    Config config;
    config.profile["fuzz"] = profile;
    return load_profile(config, "fuzz", std::cerr);
  }();
  return loaded;
}

// Compares positions, so on one line it compares characters; an empty range, start equal to end,
// counts as forwards.
bool forwards(const Range &range) { return range.start <= range.end; }

void check_ranges_and_texts(const Status &status, bool input_utf8) {
  for (const Diagnostic &d : status.dynamic.diagnostics) {
    fuzz::check(forwards(d.range), "a diagnostic range runs backwards", d.message);
    fuzz::check(d.severity >= Severity::Error && d.severity <= Severity::Hint,
                "a diagnostic severity out of range");
    // Message texts are held to UTF-8 only when the input was UTF-8, since a message may quote the
    // document.
    if (input_utf8)
      fuzz::check(utf8::is_valid(d.message), "a diagnostic message is not UTF-8");
  }
  const std::size_t diagnostics = status.dynamic.diagnostics.size();
  for (const CodeAction &action : status.dynamic.actions) {
    // Each action names slices of the shared edit and fixed-diagnostic arrays by first index and
    // count; bounding them here comes before `fixed_by` and `edits_of` read those slices below.
    fuzz::check(action.edits.first + std::size_t{action.edits.count} <=
                        status.dynamic.edits.size() &&
                    action.diagnostics.first + std::size_t{action.diagnostics.count} <=
                        status.dynamic.fixed.size(),
                "a code action refers past its findings", action.title);
    for (const std::uint32_t index : status.dynamic.fixed_by(action))
      fuzz::check(index < diagnostics, "a code action fixes a diagnostic that is not there",
                  action.title);
    for (const TextEdit &edit : status.dynamic.edits_of(action)) {
      fuzz::check(forwards(edit.range), "a code action edit range runs backwards", action.title);
      if (input_utf8)
        fuzz::check(utf8::is_valid(edit.new_text), "a code action edit is not UTF-8");
    }
  }
}

bool same_groups(const LineMatch &a, const LineMatch &b) {
  // Comparing `text.data()` pointers, not contents, requires both matchers to return a view
  // starting at the same byte of the subject, not merely equal text.
  return a.text.data() == b.text.data() && a.name == b.name && a.index == b.index &&
         a.language == b.language && a.bkts == b.bkts && a.tkey == b.tkey && a.body == b.body;
}

void check_line_patterns(const Status &status) {
  for (const Statement &statement : status.dynamic.statements) {
    const std::string_view text = statement.text(status.dynamic.file.text);
    const LineSubject subject(text);
    // Every statement is tried against all four patterns, so a pattern that should not match is
    // also checked to fail in both matchers.
    for (const LinePattern pattern :
         {LinePattern::Tag, LinePattern::Section, LinePattern::Directive, LinePattern::Condition}) {
      const std::optional<LineMatch> fast = match_line(pattern, subject);
      const std::optional<LineMatch> pcre2 = match_with_pcre2(pattern, subject);
      fuzz::check(fast.has_value() == pcre2.has_value() && (!fast || same_groups(*fast, *pcre2)),
                  "a line pattern matched by hand differs from PCRE2", text);
    }
  }
}

/// Positions taken from the input: a pair of bytes near the end gives a line and a character,
/// the value 255 meaning "far past the end"; then every "%" of the first lines.
std::vector<Position> positions(std::string_view text, const std::vector<std::string_view> &lines) {
  std::vector<Position> out;
  const std::size_t tail = std::min<std::size_t>(text.size(), 16);
  // Reads up to 8 byte pairs from the last 16 bytes; an input of 0 or 1 byte gives none.
  for (std::size_t i = text.size() - tail; i + 1 < text.size(); i += 2) {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(text[i + 1]);
    const std::uint32_t line = a == 255 ? std::numeric_limits<std::uint32_t>::max()
                                        : static_cast<std::uint32_t>(a % (lines.size() + 1));
    const std::size_t width = line < lines.size() ? lines[line].size() : 0;
    // b % (width + 2) reaches width + 1, one character past the end of the line.
    const std::uint32_t character = b == 255 ? std::numeric_limits<std::uint32_t>::max()
                                             : static_cast<std::uint32_t>(b % (width + 2));
    out.push_back({line, character});
  }
  // Adds a position just after each `%`, where a macro name starts, until the list holds 48
  // positions.
  for (std::uint32_t line = 0; line < lines.size() && out.size() < 48; ++line)
    for (std::size_t at = lines[line].find('%'); at != std::string_view::npos && out.size() < 48;
         at = lines[line].find('%', at + 1))
      out.push_back({line, static_cast<std::uint32_t>(at + 1)});
  return out;
}

void ask(const Status &status, std::string_view text, bool input_utf8) {
  std::vector<std::string_view> lines;
  // Splits on `\n` only, so "a\nb\n" gives "a", "b" and a final empty line, matching a document
  // that ends in a newline.
  for (std::size_t start = 0;;) {
    const std::size_t feed = text.find('\n', start);
    lines.push_back(text.substr(start, feed == std::string_view::npos ? feed : feed - start));
    if (feed == std::string_view::npos)
      break;
    start = feed + 1;
  }
  for (const Position &position : positions(text, lines)) {
    if (auto shown = hover(status, position); shown && input_utf8)
      fuzz::check(utf8::is_valid(*shown), "a hover text is not UTF-8", *shown);
    // Definition is looked up by line alone, so the character of each position does not affect it.
    if (auto location = definition(status, position.line)) {
      fuzz::check(forwards(location->range), "a definition range runs backwards");
      if (input_utf8)
        fuzz::check(utf8::is_valid(location->uri), "a definition URI is not UTF-8");
    }
  }
  for (const CompletionItem &item : completion(status)) {
    if (input_utf8)
      fuzz::check(utf8::is_valid(item.label) && utf8::is_valid(item.detail) &&
                      utf8::is_valid(item.documentation) && utf8::is_valid(item.insert_text),
                  "a completion item is not UTF-8", item.label);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  // Property checks on emitted texts are only meaningful for UTF-8 input, so validity is computed
  // once here and passed down.
  const bool input_utf8 = utf8::is_valid(text);
  const auto &[profile, table] = profile_and_table();

  Status status = Status::lsp(profile, table);
  status.update(std::string(uri), text);
  check_ranges_and_texts(status, input_utf8);
  check_line_patterns(status);
  ask(status, text, input_utf8);

  // A second update over the first analysis must leave nothing of it behind.
  std::size_t cut = text.size() / 2;
  // Backs the cut off UTF-8 continuation bytes (10xxxxxx) so a valid input's prefix stays valid;
  // for size 5 with a continuation byte at 2, the cut moves to 1.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  const std::string second = text.substr(0, cut);
  status.update(std::string(uri), second);
  // A status that has only ever seen the prefix gives the reference result for the reused one.
  Status fresh = Status::lsp(profile, table);
  fresh.update(std::string(uri), second);
  fuzz::check(status.dynamic.diagnostics == fresh.dynamic.diagnostics,
              "diagnostics depend on the previous text", second);
  fuzz::check(status.dynamic.actions == fresh.dynamic.actions,
              "code actions depend on the previous text", second);
  // Documents can define macros, so the table is compared as well as the findings, to catch
  // definitions from the first text surviving the update.
  fuzz::check(status.macros.macros == fresh.macros.macros,
              "the macro table depends on the previous text", second);
  // The original validity flag still holds for the prefix, because the cut never splits a UTF-8
  // sequence.
  ask(status, second, input_utf8);
  return 0;
}
