// Tests of the hover text: token rules, lookup order, first-word fallback and the two templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "assist/assist.h"
#include "cursor.h"
#include "model/meta/meta.h"
#include "util/uri.h"

namespace quillet {
namespace {

using testing::cursor;

// The URI holds a percent-encoded space; expected paths are derived with uri::path_of rather than
// written out.
constexpr std::string_view doc_uri = "file:///home/builder/pkg%20x.spec";
constexpr std::string_view file_uri = "file:///usr/lib/rpm/macros";

Status make_status(std::string text) {
  Status status = Status::make_default();
  status.macros = Macroses::make_default();
  status.dynamic.file.uri = std::string(doc_uri);
  status.dynamic.file.text = std::move(text);
  status.dynamic.file.lines = LineIndex(status.dynamic.file.text);
  const auto put = [&](std::string name, std::string_view uri, std::string value,
                       std::uint32_t line, bool is_spec) {
    status.macros.insert(
        std::move(name),
        Macro{std::string(uri), std::move(value), {{line, 0}, {line, 20}}, is_spec});
  };
  put("version", doc_uri, "1.0", 3, true);
  put("name", doc_uri, "quillet", 1, true);
  put("_bindir", file_uri, "%{_exec_prefix}/bin", 10, false);
  put("tricky", doc_uri, "a`b{c}d", 7, true);
  put("far", doc_uri, "x", std::numeric_limits<std::uint32_t>::max(), true);
  put("{odd}", doc_uri, "odd", 0, true);
  return status;
}

// Expected macro hover. `shown_value` is passed already escaped, and the file is the path part
// that uri::path_of takes from the URI, which keeps percent-encoding.
std::string macro_text(std::string_view name, std::string_view shown_value, std::string_view uri,
                       std::string_view line) {
  return "\U0001F9E9 **Макрос** `%{" + std::string(name) + "}`\n\n---\n\n**Значение:** `" +
         std::string(shown_value) + "`\n\n**Файл:** `" + uri::path_of(uri) + "` (строка `" +
         std::string(line) + "`)\n";
}

// Expected keyword hover built from the catalogue entry, with spaces and line feeds trimmed from
// both ends of the description and the example. A name missing from the catalogue fails the
// EXPECT_NE and returns an empty text, which no hover matches.
std::string keyword_text(std::string_view icon, std::string_view name) {
  const Meta *entry = meta::find(name);
  EXPECT_NE(entry, nullptr) << name;
  if (entry == nullptr) {
    return {};
  }
  auto trim = [](std::string_view s) {
    const std::size_t start = s.find_first_not_of(" \n");
    const std::size_t end = s.find_last_not_of(" \n");
    return std::string(s.substr(start, end - start + 1));
  };
  return "\U0001F4D8 " + std::string(icon) + " **`" + std::string(name) + "` \u2014 " +
         std::string(entry->label) + "**\n\n---\n\n" + trim(entry->description) +
         "\n\n**Пример:**\n```spec\n" + trim(entry->example) + "\n```";
}

// The two second icons used in the expected keyword texts; each case fixes which one applies.
const std::string book = "\U0001F4D8";
const std::string label = "\U0001F3F7\uFE0F";

// Pins the complete texts as literals, independently of macro_text and keyword_text, so a change
// to either template shows up here even if the helpers change along with it.
TEST(Hover, TemplatesAreExact) {
  struct Case {
    std::string_view annotated;
    std::string expected;
  };
  // The formatter does not settle on these lines of wide characters.
  // clang-format off
  const Case cases[] = {
      {"Version: %{ver^sion}", "🧩 **Макрос** `%{version}`\n\n---\n\n**Значение:** "
                               "`1.0`\n\n**Файл:** `" +
                                   uri::path_of(doc_uri) + "` (строка `4`)\n"},
      {"Lic^ense",
       "📘 📘 **`License` — Лицензия (SPDX)**\n\n---\n\nФормат SPDX, поддерживает логические "
       "связки AND/OR.\n\n**Пример:**\n```spec\nLicense: MIT AND GPL-2.0-only\n```"},
      {"Name: fo^o", "📘 🏷️ **`Name` — Имя пакета**\n\n---\n\nБазовое имя пакета. Допустимы "
                     "латиница, цифры, "
                     "'-', '_'.\n\n**Пример:**\n```spec\nName: quillet-core\n```"},
      // Description and example are shown trimmed.
      {"%package de^vel",
       "📘 🏷️ **`%package` — Определение подпакета**\n\n---\n\nСоздаёт подпакет. Опции:\n  "
       "- "
       "`<name>` — имя подпакета;\n\n**Пример:**\n```spec\n%package devel\nSummary: Development "
       "files\n```"},
      {"%pr^ep",
       "📘 🏷️ **`%prep` — Подготовка исходников**\n\n---\n\n" +
           std::string(meta::find("%prep")->description) +
           "\n\n**Пример:**\n```spec\n%prep\n%autosetup\n```"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.annotated));
    // cursor() takes the '^' out of the annotated line and gives the marker's position as the
    // character index.
    const auto [line, character] = cursor(c.annotated);
    const Status status = make_status(line);
    EXPECT_EQ(hover(status, {0, character}), std::optional<std::string>(c.expected));
  }
}

TEST(Hover, TokenRulesAndFallback) {
  struct Case {
    std::string_view annotated;
    std::optional<std::string> expected;
  };
  // When the cursor is not on a use of a defined macro, the cases fall back to the line's first
  // word: "Source1" gives Source, "Patch12::" gives Patch and "%if" gives %if, while a line with
  // no keyword first gives nothing. U+00A0 and U+3000 end the first word just as a space does.
  const Case cases[] = {
      {"Version: %{ver^sion}", macro_text("version", "1.0", doc_uri, "4")},
      // On the percent sign the run around the cursor is empty: the line's first word decides.
      {"Version: ^%{version}", keyword_text(label, "Version")},
      // Just after the closing brace still belongs to the use; one further does not.
      {"Source0: %{version}^.tar.gz", macro_text("version", "1.0", doc_uri, "4")},
      {"Source0: %{version}.^tar.gz", keyword_text(label, "Source")},
      // Between "%" and "{" the use has not started yet.
      {"%^{version}", std::nullopt},
      {"Release: %{undefined^name}", keyword_text(label, "Release")},
      {"%{undefined^name}", std::nullopt},
      // Without braces the percent sign delimits the token.
      {"echo %na^me", std::nullopt},
      {"Source1: https://example.org/a-^1.tar.gz", keyword_text(label, "Source")},
      {"Requ^ires: foo", keyword_text(label, "Requires")},
      {"Requ^ires(post): foo", keyword_text(book, "Requires")},
      {"Requires(post): f^oo", keyword_text(label, "Requires")},
      {"Summary(ru): te^xt", keyword_text(label, "Summary")},
      {"Patch12:: x^", keyword_text(label, "Patch")},
      {"  \tBuildArch^:\tnoarch", keyword_text(label, "BuildArch")},
      {"^%prep", keyword_text(label, "%prep")},
      {"%if 0%{?fed^ora}", keyword_text(label, "%if")},
      {"BuildRequires: gcc,Bu^ildArch", keyword_text(book, "BuildArch")},
      {"Name:\u00A0fo^o", keyword_text(label, "Name")},
      {"Name:\u3000fo^o", keyword_text(label, "Name")},
      // U+200B is no white space: it joins the first word.
      {"Name:\u200Bfo^o", std::nullopt},
      {"ExecStart=%{_bin^dir}/app",
       macro_text("_bindir", "%\\{_exec_prefix\\}/bin", file_uri, "11")},
      {"%{tri^cky}", macro_text("tricky", "a\\`b\\{c\\}d", doc_uri, "8")},
      {"%{f^ar}", macro_text("far", "x", doc_uri, "4294967295")},
      {"%{o^dd}", macro_text("{odd}", "odd", doc_uri, "1")},
      {"%{version^", std::nullopt},
      {"%{ver}sion %{name^", std::nullopt},
      {"^", std::nullopt},
      {" \t ^ ", std::nullopt},
      // Characters outside the BMP before the cursor: two UTF-16 units, one character.
      {"😀😀😀😀😀😀😀😀 %{version}^ Requires", macro_text("version", "1.0", doc_uri, "4")},
      {"😀 Requires(post) %{ver^sion}", macro_text("version", "1.0", doc_uri, "4")},
      {"😀 Requ^ires(post) %{version}", keyword_text(book, "Requires")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.annotated));
    const auto [line, character] = cursor(c.annotated);
    const Status status = make_status(line);
    EXPECT_EQ(hover(status, {0, character}), c.expected);
  }
}

// Trace of the first case: the four bad bytes count as characters 0 to 3, the space is 4,
// "%{version}" fills 5 to 14, so 15 is just after the brace and 16 is the 'R' of "Requires". A
// character index far past the end, as 100 here, is clamped to the end of the line.
TEST(Hover, InvalidUtf8CountsOneCharacterPerBadByte) {
  struct Case {
    std::string_view line;
    std::uint32_t character;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"\xff\xff\xff\xff %{version} Requires", 15, macro_text("version", "1.0", doc_uri, "4")},
      {"\xff\xff\xff\xff %{version} Requires", 16, keyword_text(book, "Requires")},
      {"\xe2\x82 Requires(post) x", 4, keyword_text(book, "Requires")},
      {"Requires(post) \xe2\x82 x\xf0\x9f", 100, keyword_text(label, "Requires")},
      // An encoded surrogate is three bad bytes, so character 4 is the brace, not inside the use.
      {"\xed\xa0\x80%{version}", 4, std::nullopt},
      {"\xed\xa0\x80%{version}", 5, macro_text("version", "1.0", doc_uri, "4")},
      {"%{ver\x80sion}", 3, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.character << ' ' << c.line);
    const Status status = make_status(std::string(c.line));
    EXPECT_EQ(hover(status, {0, c.character}), c.expected);
  }
}

TEST(Hover, LinesAndPositionsPastTheEnd) {
  const Status status = make_status("Name: foo\r\n%{version}\r\n\nLicense\n%{version}\r");
  struct Case {
    Position position;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{0, 7}, keyword_text(label, "Name")},
      // The carriage return before the line feed is not part of the line: the end of the line is
      // just after the closing brace.
      {{1, 1000}, macro_text("version", "1.0", doc_uri, "4")},
      {{2, 0}, std::nullopt},
      {{3, std::numeric_limits<std::uint32_t>::max()}, keyword_text(book, "License")},
      // A carriage return that ends the text without a line feed stays on the line.
      {{4, 11}, std::nullopt},
      {{4, 10}, macro_text("version", "1.0", doc_uri, "4")},
      {{5, 0}, std::nullopt},
      {{std::numeric_limits<std::uint32_t>::max(), 0}, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position.line << ':' << c.position.character);
    EXPECT_EQ(hover(status, c.position), c.expected);
  }
}

TEST(Hover, EmptyDocument) {
  const Status status = make_status("");
  EXPECT_EQ(hover(status, {0, 0}), std::nullopt);
  EXPECT_EQ(hover(status, {1, 0}), std::nullopt);
}

} // namespace
} // namespace quillet
