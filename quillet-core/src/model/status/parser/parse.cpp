// The parse driver: splits the document text into statements (logical lines) and routes each
// statement to its line handler or to the macro check. Runs inside Status::update.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/macros/check.h"
#include "model/meta/meta.h"
#include "model/status/parser/balance.h"
#include "model/status/parser/patterns.h"
#include "model/status/status.h"
#include "util/utf8.h"

namespace quillet {

void Balance::push(char32_t ch) {
  if (previous == U'\\') {
    previous = ch;
    return;
  }
  switch (ch) {
  case U'(':
  case U'[':
  case U'{':
    brackets.push_back(static_cast<char>(ch));
    break;
  case U')':
  case U']':
  case U'}': {
    const char opener = ch == U')' ? '(' : ch == U']' ? '[' : '{';
    if (!brackets.empty() && brackets.back() == opener) {
      brackets.pop_back();
    }
    break;
  }
  default:
    break;
  }
  previous = ch;
}

namespace {

using NameSet = std::set<std::string_view, std::less<>>;

NameSet names_of(std::span<const Meta> entries) {
  NameSet names;
  for (const Meta &entry : entries) {
    names.insert(entry.name);
  }
  return names;
}

struct Route {
  LinePattern pattern;
  StatementKind kind;
  NameSet names;
};

/// The four routes in the order they are tried. Besides the catalogue's directives, "%undefine"
/// is dispatched to the directive handler so that it removes the macro for later lines.
const std::array<Route, 4> &routes() {
  static const std::array<Route, 4> table = [] {
    NameSet directives = names_of(meta::directive());
    directives.insert("%undefine");
    return std::array<Route, 4>{
        Route{LinePattern::Tag, StatementKind::Tag, names_of(meta::tag())},
        Route{LinePattern::Section, StatementKind::Section, names_of(meta::section())},
        Route{LinePattern::Directive, StatementKind::Directive, std::move(directives)},
        Route{LinePattern::Condition, StatementKind::Condition, names_of(meta::condition())},
    };
  }();
  return table;
}

/// How the splitter treats a byte: an ASCII character that the balance ignores and that is no
/// white space, ASCII white space, a bracket or backslash, or the start of anything else.
enum class ByteClass : unsigned char { Plain, Blank, Bracket, Other };

constexpr std::array<ByteClass, 256> byte_classes = [] {
  std::array<ByteClass, 256> classes{};
  for (std::size_t b = 0; b < classes.size(); ++b) {
    const auto ch = static_cast<char32_t>(b);
    if (b >= 0x80) {
      classes[b] = ByteClass::Other;
    } else if (utf8::is_white_space(ch)) {
      classes[b] = ByteClass::Blank;
    } else if (ch == U'(' || ch == U')' || ch == U'[' || ch == U']' || ch == U'{' || ch == U'}' ||
               ch == U'\\') {
      classes[b] = ByteClass::Bracket;
    } else {
      classes[b] = ByteClass::Plain;
    }
  }
  return classes;
}();

/// What is known about the statement being accumulated, kept up to date piece by piece so
/// that no piece re-reads the accumulator.
struct Pending {
  std::string text;
  bool blank = true;  // nothing but white space so far
  char32_t first = 0; // first non-white character
  char32_t last = 0;  // last non-white character

  void clear() {
    text.clear();
    blank = true;
    first = 0;
    last = 0;
  }
};

} // namespace

void Status::parse() {
  const std::string_view text = dynamic.file.text;
  Balance balance;
  Pending pending;
  std::size_t piece_start = 0;
  while (piece_start < text.size()) {
    const std::size_t feed = text.find('\n', piece_start);
    const std::size_t piece_end = feed == std::string_view::npos ? text.size() : feed + 1;
    const std::string_view piece = text.substr(piece_start, piece_end - piece_start);
    piece_start = piece_end;

    std::size_t pos = 0;
    while (pos < piece.size()) {
      const auto byte = static_cast<unsigned char>(piece[pos]);
      switch (byte_classes[byte]) {
      case ByteClass::Plain: {
        // A run of plain characters only moves `previous`, `first` and `last` along.
        if (pending.blank) {
          pending.first = byte;
          pending.blank = false;
        }
        do {
          ++pos;
        } while (pos < piece.size() &&
                 byte_classes[static_cast<unsigned char>(piece[pos])] == ByteClass::Plain);
        const auto end = static_cast<unsigned char>(piece[pos - 1]);
        pending.last = end;
        balance.previous = end;
        break;
      }
      case ByteClass::Blank:
        balance.previous = byte; // what push does with a character that is no bracket
        ++pos;
        break;
      case ByteClass::Bracket:
        balance.push(byte);
        if (pending.blank) {
          pending.first = byte;
          pending.blank = false;
        }
        pending.last = byte;
        ++pos;
        break;
      case ByteClass::Other: {
        const utf8::Decoded d = utf8::decode(piece, pos);
        balance.push(d.value);
        if (!utf8::is_white_space(d.value)) {
          if (pending.blank) {
            pending.first = d.value;
            pending.blank = false;
          }
          pending.last = d.value;
        }
        pos += d.size;
        break;
      }
      }
    }
    pending.text.append(piece);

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
      dynamic.statements.push_back(Statement{std::move(pending.text), kind});
      pending.clear();
    }
  }
  // Whatever is left (an unclosed bracket or a trailing backslash) is dropped.
  recognize();
}

void Status::recognize() {
  // The handlers and the macro check add diagnostics, tags, conditions and macros but never
  // statements, so the statement texts stay in place while they run and need no copy.
  const std::vector<Statement> &statements = dynamic.statements;
  std::vector<std::pair<std::size_t, StatementKind>> kinds;
  std::uint32_t line = 0;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string_view text = statements[i].text;
    bool matched = false;
    bool handled = false;
    for (const Route &route : routes()) {
      const std::optional<LineMatch> match = match_line(route.pattern, text);
      if (!match) {
        continue;
      }
      matched = true;
      const std::optional<std::string_view> name = cap_to_str(*match, "name");
      if (!name || !route.names.contains(*name)) {
        continue;
      }
      kinds.emplace_back(i, route.kind);
      switch (route.pattern) {
      case LinePattern::Tag:
        handle_tag(line, text, *match);
        break;
      case LinePattern::Section:
        handle_section(line, text, *match);
        break;
      case LinePattern::Directive:
        handle_directive(line, text, *match);
        break;
      case LinePattern::Condition:
        handle_condition(line, text, *match);
        break;
      }
      handled = true;
      break;
    }
    if (!handled && !matched) {
      // The replaced text is of no use here, so only the check runs.
      check_macros(*this, text, line, 0);
    }
    const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    const std::uint64_t next = static_cast<std::uint64_t>(line) + feeds;
    line = next > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(next);
  }
  for (const auto &[index, kind] : kinds) {
    dynamic.statements[index].kind = kind;
  }
}

} // namespace quillet
