// The parse driver: splits the document text into statements (logical lines) and routes each
// statement to its line handler or to the macro check. Runs inside Status::update.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/macros/check.h"
#include "model/status/parser/balance.h"
#include "model/status/parser/route.h"
#include "model/status/status.h"
#include "util/position.h"
#include "util/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

namespace {

/// True for the bytes at which the splitter must stop: a line feed, a bracket, a backslash or
/// any byte outside ASCII. Between two of them lie only ASCII characters that the balance
/// ignores, of which only the first and last non-white ones matter.
constexpr std::array<bool, 256> stops = [] {
  std::array<bool, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = b >= 0x80 || b == '\n' || b == '(' || b == ')' || b == '[' || b == ']' || b == '{' ||
               b == '}' || b == '\\';
  }
  return table;
}();

/// Offset of the first stop byte at or after `pos`, or `size`.
std::size_t next_stop(const char *data, std::size_t pos, std::size_t size) {
#if defined(__SSE2__)
  // Sixteen bytes at a time. `(b | 1) == ')'` takes both parentheses, `(b | 0x20) == '{'` the
  // opening bracket and brace, `(b | 0x20) == '}'` the closing ones; bytes outside ASCII have
  // their top bit set.
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i paren = _mm_set1_epi8(')');
  const __m128i opener = _mm_set1_epi8('{');
  const __m128i closer = _mm_set1_epi8('}');
  const __m128i one = _mm_set1_epi8(1);
  const __m128i case_bit = _mm_set1_epi8(0x20);
  while (size - pos >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
    const __m128i folded = _mm_or_si128(v, case_bit);
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, feed), _mm_cmpeq_epi8(v, backslash)),
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, one), paren),
                     _mm_or_si128(_mm_cmpeq_epi8(folded, opener), _mm_cmpeq_epi8(folded, closer))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hits, v)));
    if (mask != 0) {
      return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    pos += 16;
  }
#endif
  while (pos < size && !stops[static_cast<unsigned char>(data[pos])]) {
    ++pos;
  }
  return pos;
}

constexpr bool is_ascii_blank(char ch) { return (ch >= '\t' && ch <= '\r') || ch == ' '; }

/// What is known about the statement being accumulated, kept up to date piece by piece so
/// that no piece re-reads the statement.
struct Pending {
  bool blank = true;  // nothing but white space so far
  char32_t first = 0; // first non-white character
  char32_t last = 0;  // last non-white character

  void character(char32_t ch) {
    if (blank) {
      first = ch;
      blank = false;
    }
    last = ch;
  }

  /// A run of ASCII characters that are neither brackets, backslashes nor line feeds.
  void run(std::string_view run) {
    std::size_t end = run.size();
    while (end > 0 && is_ascii_blank(run[end - 1])) {
      --end;
    }
    if (end == 0) {
      return;
    }
    if (blank) {
      std::size_t begin = 0;
      while (is_ascii_blank(run[begin])) {
        ++begin;
      }
      first = static_cast<unsigned char>(run[begin]);
      blank = false;
    }
    last = static_cast<unsigned char>(run[end - 1]);
  }
};

} // namespace

void Status::parse() {
  const std::string_view text = dynamic.file.text;
  const char *const data = text.data();
  const std::size_t size = text.size();
  Balance balance;
  Pending pending;
  std::size_t statement_start = 0;
  std::size_t pos = 0;
  if (const std::optional<std::size_t> lines = dynamic.file.lines.size()) {
    dynamic.statements.reserve(*lines); // no more statements than lines
  }
  std::uint32_t statement_line = 0; // line of the statement's first physical line
  std::uint32_t next_line = 0;      // line of the next physical line
  while (pos < size) {
    // One physical line, up to and with its line feed.
    std::size_t piece_end = size;
    if (next_line < UINT32_MAX) {
      ++next_line;
    }
    while (pos < size) {
      const std::size_t stop = next_stop(data, pos, size);
      if (stop > pos) {
        // Characters that the balance ignores only move `previous` along.
        pending.run(text.substr(pos, stop - pos));
        balance.previous = static_cast<unsigned char>(data[stop - 1]);
        pos = stop;
      }
      if (pos == size) {
        break;
      }
      const auto byte = static_cast<unsigned char>(data[pos]);
      if (byte == '\n') {
        balance.previous = byte; // white space: no bracket, never part of the statement's ends
        piece_end = ++pos;
        break;
      }
      if (byte < 0x80) {
        balance.push(byte); // a bracket or a backslash
        pending.character(byte);
        ++pos;
        continue;
      }
      const utf8::Decoded d = utf8::decode(text, pos);
      balance.push(d.value);
      if (!utf8::is_white_space(d.value)) {
        pending.character(d.value);
      }
      pos += d.size;
    }

    StatementKind kind = StatementKind::Plain;
    bool continues = false;
    if (pending.blank) {
      kind = StatementKind::Empty;
    } else {
      continues = pending.last == U'\\';
      if (pending.first == U'#') {
        kind = StatementKind::Comment;
      }
    }
    if (balance.brackets.empty() && !continues) {
      dynamic.statements.push_back(Statement{statement_start, piece_end, kind, statement_line});
      statement_start = piece_end;
      statement_line = next_line;
      pending = Pending{};
    }
  }
  // Whatever is left (an unclosed bracket or a trailing backslash) is dropped.
  recognize();
}

void Status::recognize() {
  // The handlers and the macro check add diagnostics, tags, conditions and macros but never
  // statements, and the document text does not change while they run.
  const std::vector<Statement> &statements = dynamic.statements;
  const std::string_view document = dynamic.file.text;
  std::vector<std::pair<std::size_t, StatementKind>> kinds;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string_view text = statements[i].text(document);
    const std::uint32_t line = statements[i].line;
    // Most statements (changelog entries, scripts, descriptions) are told from their first
    // bytes to match no pattern; they go straight to the macro check.
    const LineHead head = line_head(text);
    bool matched = false;
    if (head.shape != LineHead::Shape::None) {
      const RouteChoice choice = choose_route(text, head);
      matched = choice.matched;
      if (choice.match) {
        kinds.emplace_back(i, choice.kind);
        switch (choice.kind) {
        case StatementKind::Tag:
          handle_tag(line, text, *choice.match);
          break;
        case StatementKind::Section:
          handle_section(line, text, *choice.match);
          break;
        case StatementKind::Directive:
          handle_directive(line, text, *choice.match);
          break;
        default:
          handle_condition(line, text, *choice.match);
          break;
        }
      }
    }
    if (!matched) {
      // The replaced text is of no use here, so only the check runs.
      check_macros(*this, text, line, 0);
    }
  }
  for (const auto &[index, kind] : kinds) {
    dynamic.statements[index].kind = kind;
  }
}

} // namespace quillet
