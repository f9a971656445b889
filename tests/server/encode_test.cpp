// The protocol encoder writes the same text as the JSON library's dump of the same values:
// tricky strings (control characters, quotes, backslashes, non-ASCII, every kind of invalid
// UTF-8), large numbers, absent sources, and whole publications, code actions and completion
// lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "assist/assist.h"
#include "protocol/encode.h"
#include "protocol/json_writer.h"
#include "transport/json.h"

namespace quillet::protocol {
namespace {

using transport::dump;

/// Strings that exercise every branch of the escaping and of the UTF-8 replacement.
std::vector<std::string> tricky_strings() {
  // One fixed string for each escaping branch and each kind of malformed UTF-8: lone
  // continuations, truncated sequences at the middle and at the end, overlong forms, encoded
  // surrogates, code points above the range and bytes that never start a sequence.
  std::vector<std::string> strings = {
      "",
      "plain ascii",
      "quote \" backslash \\ slash /",
      "\b\t\n\f\r",
      std::string("nul \0 inside", 12),
      "\x01\x1f\x7f",
      "Значение тега начинается в колонке 6, должно быть 20.",
      "emoji \U0001F9E9 and \U0001F3F7\uFE0F",
      "\xEF\xBF\xBD already a replacement",
      "lone continuation \x80 byte",
      "truncated two-byte \xD0",
      "truncated three-byte \xE2\x82",
      "truncated four-byte at end \xF0\x9F\x98",
      "broken sequence \xE2\x28\xA1 then ascii",
      "overlong \xC0\xAF and \xE0\x80\xAF",
      "surrogate \xED\xA0\x80 encoded",
      "above the range \xF4\x90\x80\x80",
      "invalid lead \xF8\x88\x80\x80\x80 and \xFF\xFE",
      "start byte then start byte \xC3\xC3\xA9",
      "\xC3",
      "\x80",
      "a\xF0\x9F\x98\x80z\xF0\x9F\x98",
  };
  // All 256 byte values in order, so every control character and every lead and continuation byte
  // reaches the escaper at least once, next to its neighbours.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    every_byte.push_back(static_cast<char>(byte));
  }
  strings.push_back(every_byte);
  // Random byte strings biased towards the bytes that start and continue sequences.
  std::mt19937 random(20261212);
  // Besides ASCII characters that need escaping, the bytes sit at the edges of the UTF-8 ranges:
  // 0x80 and 0xBF bound the continuations, 0xC2 is the lowest valid two-byte lead, 0xE0, 0xED,
  // 0xF0 and 0xF4 restrict their second byte, and 0xF5 and 0xFF never start a sequence. The fixed
  // seed yields the same strings on every run.
  const unsigned char alphabet[] = {'a',  '"',  '\\', '\n', 0x01, 0x7f, 0x80, 0xBF, 0xC2,
                                    0xC3, 0xD0, 0xE0, 0xE2, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int n = 0; n < 2000; ++n) {
    std::string s;
    // Lengths run from 0 to 11, so empty strings and single bytes turn up too.
    const auto length = random() % 12;
    for (unsigned i = 0; i < length; ++i) {
      s.push_back(static_cast<char>(alphabet[random() % sizeof alphabet]));
    }
    strings.push_back(std::move(s));
  }
  // Long runs of plain ASCII with a byte of the alphabet here and there: every position of a
  // sixteen-byte block gets one.
  for (int n = 0; n < 2000; ++n) {
    std::string s;
    const auto length = random() % 70;
    for (unsigned i = 0; i < length; ++i) {
      // Seven times in eight the byte is a plain 'a', leaving long ASCII runs between the special
      // bytes.
      s.push_back(random() % 8 != 0 ? 'a'
                                    : static_cast<char>(alphabet[random() % sizeof alphabet]));
    }
    strings.push_back(std::move(s));
  }
  return strings;
}

// Runs only the writer's string escaping, into a fresh buffer, so its output can be compared with
// the library's dump of the same text.
std::string written_string(std::string_view text) {
  std::string out;
  JsonWriter(out).string(text);
  return out;
}

TEST(Encode, StringsAsTheJsonLibrary) {
  for (const std::string &text : tricky_strings()) {
    // Stops at the first mismatch and prints the input with its bytes escaped.
    ASSERT_EQ(written_string(text), dump(Json(text))) << testing::PrintToString(text);
  }
}

TEST(Encode, NumbersAsTheJsonLibrary) {
  // Values on either side of a digit-count boundary: 9 and 10 switch from one digit to two,
  // 4294967295 is the largest 32-bit value and the 64-bit maximum has twenty digits.
  for (const std::uint64_t value :
       {std::uint64_t{0}, std::uint64_t{9}, std::uint64_t{10}, std::uint64_t{4294967295U},
        std::numeric_limits<std::uint64_t>::max()}) {
    std::string out;
    JsonWriter(out).number(value);
    EXPECT_EQ(out, dump(Json(value)));
  }
}

std::vector<Diagnostic> tricky_diagnostics() {
  std::vector<Diagnostic> diagnostics;
  const std::uint32_t big = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t line = 0;
  for (const std::string &text : tricky_strings()) {
    diagnostics.push_back(
        Diagnostic{.range = {.start = {line, 0}, .end = {big, big}},
                   .severity = static_cast<Severity>(1 + line % 4),
                   .message = text,
                   .source = line % 2 == 0 ? SharedText("quillet-server") : SharedText(text)});
    if (line % 3 == 0) {
      diagnostics.back().source = SharedText();
    }
    ++line;
  }
  return diagnostics;
}

TEST(Encode, DiagnosticsAndPublicationAsTheJsonLibrary) {
  const std::vector<Diagnostic> diagnostics = tricky_diagnostics();
  Json list = Json::array();
  for (const Diagnostic &diagnostic : diagnostics) {
    std::string out;
    JsonWriter writer(out);
    write(writer, diagnostic);
    // Each diagnostic is checked alone before the whole publication, so a mismatch names the
    // message that caused it.
    ASSERT_EQ(out, dump(encode(diagnostic))) << testing::PrintToString(diagnostic.message);
    list.push_back(encode(diagnostic));
  }
  // The URIs are written as plain strings, including a percent escape and an invalid UTF-8 byte.
  for (const std::string uri : {"file:///a.spec", "file:///b%20c.spec", "file:///bad\xC3.spec"}) {
    std::string out;
    JsonWriter writer(out);
    write_publish_params(writer, uri, diagnostics);
    EXPECT_EQ(out, dump(Json{{"uri", uri}, {"diagnostics", list}}));
    out.clear();
    // An empty diagnostic list must still produce an empty array, not an absent field.
    write_publish_params(writer, uri, {});
    EXPECT_EQ(out, dump(Json{{"uri", uri}, {"diagnostics", Json::array()}}));
  }
}

TEST(Encode, CodeActionsAsTheJsonLibrary) {
  const std::vector<std::string> strings = tricky_strings();
  Findings findings;
  findings.diagnostics = tricky_diagnostics();
  for (std::uint32_t i = 0; i < 40; ++i) {
    // Forty edits, each running from (i, i) to the largest column of the next line, with texts
    // cycling through the tricky strings. The fixed entries are i*7 modulo the diagnostic count,
    // so they repeat and come out of order.
    findings.edits.push_back(TextEdit{.range = {.start = {i, i}, .end = {i + 1, 4294967295U}},
                                      .new_text = strings[i % strings.size()]});
    findings.fixed.push_back(i * 7 % static_cast<std::uint32_t>(findings.diagnostics.size()));
  }
  // Runs of every length, shared and overlapping, and an action with neither.
  findings.actions = {
      {.title = "Выровнять значение тега Name",
       .kind = "refactor",
       .diagnostics = {0, 1},
       .edits = {0, 1},
       .is_preferred = true},
      {.title = "Выровнять все теги",
       .kind = "refactor",
       .diagnostics = {0, 40},
       .edits = {0, 40},
       .is_preferred = false},
      {.title = strings[8],
       .kind = "source",
       .diagnostics = {5, 3},
       .edits = {7, 2},
       .is_preferred = true},
      {.title = strings[10],
       .kind = strings[2],
       .diagnostics = {},
       .edits = {},
       .is_preferred = false},
  };
  // The second URI holds quotes and a backslash, so it must be escaped wherever an action embeds
  // it.
  for (const std::string uri : {"file:///a.spec", "file:///\"quoted\"\\.spec"}) {
    Json list = Json::array();
    for (const CodeAction &action : findings.actions) {
      std::string out;
      JsonWriter writer(out);
      write(writer, findings, action, uri);
      EXPECT_EQ(out, dump(encode(findings, action, uri))) << action.title;
      list.push_back(encode(findings, action, uri));
    }
    std::string out;
    JsonWriter writer(out);
    // The whole list must equal the array of the single-action encodings, in the order of
    // findings.actions.
    write_actions(writer, findings, uri);
    EXPECT_EQ(out, dump(list));
  }
}

TEST(Encode, CompletionAsTheJsonLibrary) {
  const std::vector<std::string> strings = tricky_strings();
  std::vector<CompletionItem> items;
  // i runs 0, 3, …, 54, giving 19 items; even i (0, 6, 12, …) are snippets, and the others are
  // macro items wrapped in %{ and }.
  for (std::size_t i = 0; i + 3 < 60; i += 3) {
    CompletionItem item;
    item.snippet = i % 2 == 0;
    item.label_prefix = item.snippet ? "" : "%{";
    item.label = strings[i % strings.size()];
    item.label_suffix = item.snippet ? "" : "}";
    item.kind = item.snippet ? 14 : 6;
    item.detail = strings[(i + 1) % strings.size()];
    item.documentation = strings[(i + 2) % strings.size()];
    // A view into `strings`, which outlives `items`; non-snippet items get an empty insert text.
    item.insert_text = item.snippet ? std::string_view(strings[(i + 3) % strings.size()]) : "";
    items.push_back(item);
  }
  // The answer as the server built it with the JSON library.
  Json expected = Json::array();
  for (const CompletionItem &item : items) {
    std::string label;
    label.append(item.label_prefix).append(item.label).append(item.label_suffix);
    Json entry{{"label", label},
               {"kind", item.kind},
               {"detail", std::string(item.detail)},
               {"documentation", std::string(item.documentation)}};
    // Only snippets carry insertTextFormat 2; other items insert their full label, prefix and
    // suffix included.
    if (item.snippet) {
      entry["insertText"] = std::string(item.insert_text);
      entry["insertTextFormat"] = 2;
    } else {
      entry["insertText"] = std::move(label);
    }
    expected.push_back(std::move(entry));
  }
  std::string out;
  JsonWriter writer(out);
  write_completion(writer, items);
  EXPECT_EQ(out, dump(expected));
}

} // namespace
} // namespace quillet::protocol
