// The macro expression grammar: a hand-written parser with one parse_ function per rule.
//
// The language is a small parsing-expression grammar (ordered choice, greedy repetition that
// never gives back, implicit white space between the items and repetitions of non-atomic rules):
//
//   input            = (escape | macro | text)*        anchored at the start only
//   text             = (!("%" | "\n") ANY)+
//   macro            = macro_if_defined | macro_if_undefined | macro_expr | macro_shell
//                    | macro_parametric | macro_braced | macro_simple
//   escape           = "%%"
//   macro_simple     = "%" name
//   macro_braced     = "%{" name "}"
//   macro_parametric = "%{" name whitespace+ arg "}"   (no skipping between name and blanks)
//   macro_expr       = "%[" expr "]"
//   macro_shell      = "%(" shell_cmd ")"
//   macro_if_defined   = "%{" "?" name (":" conditional)? "}"
//   macro_if_undefined = "%{" "!?" name (":" conditional)? "}"
//   atomic: name = [A-Za-z0-9_]+, arg = (!"}" ANY)+, expr = (!"]" ANY)+,
//           shell_cmd = (!")" ANY)+, conditional = (!"}" ANY)*
//
// A look-ahead guards the character right after it: no white space is skipped between `!x` and
// the ANY it protects, so blanks at the start of the text form a text node and never swallow a
// '%' that follows them.
//
// A '%' at which no alternative matches ends the scan. Every rule either consumes what it
// scanned or, when it fails after a long scan (an unclosed bracket), makes the whole scan stop,
// so parsing is linear in the text.
#include "model/macros/parser.h"

#include <algorithm>
#include <optional>

#include "util/position.h"

namespace quillet {
namespace macros {

namespace {

bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// The grammar rules that yield a macro node.
enum class Rule {
  macro_simple,
  macro_braced,
  macro_parametric,
  macro_expr,
  macro_shell,
  macro_if_defined,
  macro_if_undefined,
};

/// One macro node of the parse: its rule, its bytes, and the texts of its children.
struct MacroNode {
  Rule rule = Rule::macro_simple;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view name;
  std::optional<std::string_view> arg;
};

class MacroParser {
public:
  explicit MacroParser(std::string_view text) : text_(text) {}

  /// input: the macro nodes among the direct children, in order.
  std::vector<MacroNode> parse_input() {
    std::vector<MacroNode> nodes;
    bool first = true;
    while (true) {
      const std::size_t save = pos_;
      if (!first) {
        skip();
      }
      if (parse_escape()) {
      } else if (auto node = parse_macro()) {
        nodes.push_back(*node);
      } else if (!parse_text()) {
        pos_ = save;
        break;
      }
      first = false;
    }
    return nodes;
  }

private:
  std::string_view text_;
  std::size_t pos_ = 0;

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void next() { ++pos_; }

  bool literal(std::string_view word) {
    if (text_.substr(pos_).starts_with(word)) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  /// Implicit white space between the items of a non-atomic rule.
  void skip() {
    while (!at_end() && is_whitespace(peek())) {
      next();
    }
  }

  std::optional<MacroNode> fail(std::size_t start) {
    pos_ = start;
    return std::nullopt;
  }

  MacroNode node(Rule rule, std::size_t start, std::string_view name,
                 std::optional<std::string_view> arg = std::nullopt) const {
    return MacroNode{rule, start, pos_, name, arg};
  }

  /// text: the first character may be a blank (only at the start of the input); after it, the
  /// repetition skips white space, so a line break never stops it and the run extends to the
  /// next '%', without the blanks right before that '%'.
  bool parse_text() {
    if (at_end() || peek() == '%' || peek() == '\n') {
      return false;
    }
    next();
    std::size_t end = std::min(text_.find('%', pos_), text_.size());
    while (end > pos_ && is_whitespace(text_[end - 1])) {
      --end;
    }
    pos_ = end;
    return true;
  }

  bool parse_escape() { return literal("%%"); }

  std::optional<MacroNode> parse_macro() {
    if (at_end() || peek() != '%') {
      return std::nullopt;
    }
    if (auto found = parse_macro_if_defined()) {
      return found;
    }
    if (auto found = parse_macro_if_undefined()) {
      return found;
    }
    if (auto found = parse_macro_expr()) {
      return found;
    }
    if (auto found = parse_macro_shell()) {
      return found;
    }
    if (auto found = parse_macro_parametric()) {
      return found;
    }
    if (auto found = parse_macro_braced()) {
      return found;
    }
    return parse_macro_simple();
  }

  std::optional<MacroNode> parse_macro_simple() {
    const std::size_t start = pos_;
    if (!literal("%")) {
      return fail(start);
    }
    skip();
    const auto name = parse_name();
    if (!name) {
      return fail(start);
    }
    return node(Rule::macro_simple, start, *name);
  }

  std::optional<MacroNode> parse_macro_braced() {
    const std::size_t start = pos_;
    if (!literal("%{")) {
      return fail(start);
    }
    skip();
    const auto name = parse_name();
    if (!name) {
      return fail(start);
    }
    skip();
    if (!literal("}")) {
      return fail(start);
    }
    return node(Rule::macro_braced, start, *name);
  }

  std::optional<MacroNode> parse_macro_parametric() {
    const std::size_t start = pos_;
    if (!literal("%{")) {
      return fail(start);
    }
    skip();
    const auto name = parse_name();
    if (!name || at_end() || !is_whitespace(peek())) {
      return fail(start);
    }
    skip(); // whitespace+, then the (empty) skip before arg
    const auto arg = parse_until('}', false);
    if (!arg || !literal("}")) {
      return fail(start);
    }
    return node(Rule::macro_parametric, start, *name, *arg);
  }

  std::optional<MacroNode> parse_macro_expr() {
    return parse_bracketed("%[", ']', Rule::macro_expr, "expr");
  }

  std::optional<MacroNode> parse_macro_shell() {
    return parse_bracketed("%(", ')', Rule::macro_shell, "shell");
  }

  /// `open` body `close`, the body running to the first `close` (the expression and shell forms).
  std::optional<MacroNode> parse_bracketed(std::string_view open, char close, Rule rule,
                                           std::string_view name) {
    const std::size_t start = pos_;
    if (!literal(open)) {
      return fail(start);
    }
    skip();
    const auto body = parse_until(close, false);
    if (!body) {
      return fail(start);
    }
    skip();
    if (!literal(std::string_view(&close, 1))) {
      return fail(start);
    }
    return node(rule, start, name, *body);
  }

  std::optional<MacroNode> parse_macro_if_defined() {
    return parse_conditional_form("?", Rule::macro_if_defined);
  }

  std::optional<MacroNode> parse_macro_if_undefined() {
    return parse_conditional_form("!?", Rule::macro_if_undefined);
  }

  /// "%{" marker name (":" conditional)? "}"
  std::optional<MacroNode> parse_conditional_form(std::string_view marker, Rule rule) {
    const std::size_t start = pos_;
    if (!literal("%{")) {
      return fail(start);
    }
    skip();
    if (!literal(marker)) {
      return fail(start);
    }
    skip();
    const auto name = parse_name();
    if (!name) {
      return fail(start);
    }
    skip();
    std::optional<std::string_view> body;
    if (literal(":")) {
      skip();
      body = parse_until('}', true);
    }
    skip();
    if (!literal("}")) {
      return fail(start);
    }
    return node(rule, start, *name, body);
  }

  /// name: [A-Za-z0-9_]+, atomic.
  std::optional<std::string_view> parse_name() {
    const std::size_t start = pos_;
    while (!at_end() && is_name_char(peek())) {
      next();
    }
    if (pos_ == start) {
      return std::nullopt;
    }
    return text_.substr(start, pos_ - start);
  }

  /// arg, expr, shell_cmd, conditional: (!close ANY)+ or (!close ANY)*, atomic. Without the
  /// closing character the run takes the rest of the text (and the caller's closer then fails).
  std::optional<std::string_view> parse_until(char close, bool allow_empty) {
    const std::size_t start = pos_;
    pos_ = std::min(text_.find(close, pos_), text_.size());
    if (pos_ == start && !allow_empty) {
      return std::nullopt;
    }
    return text_.substr(start, pos_ - start);
  }
};

MacroKind kind_of(Rule rule) {
  switch (rule) {
  case Rule::macro_shell:
    return MacroKind::Shell;
  case Rule::macro_braced:
    return MacroKind::Braced;
  case Rule::macro_parametric:
    return MacroKind::Parametric;
  case Rule::macro_expr:
    return MacroKind::Expr;
  case Rule::macro_if_defined:
    return MacroKind::IfDefined;
  case Rule::macro_if_undefined:
    return MacroKind::IfNotDefined;
  case Rule::macro_simple:
    break;
  }
  return MacroKind::Simple;
}

} // namespace

std::vector<Use> scan(std::uint32_t line, std::string_view text) {
  MacroParser parser(text);
  const std::vector<MacroNode> nodes = parser.parse_input();
  std::vector<Use> uses;
  uses.reserve(nodes.size());
  CodePointCursor cursor(text, line);
  for (const MacroNode &found : nodes) {
    Use use;
    use.type.kind = kind_of(found.rule);
    use.type.name = std::string(found.name);
    if (found.arg) {
      use.type.args.emplace_back(*found.arg);
    }
    use.type.range.start = cursor.advance_to(found.begin);
    use.type.range.end = cursor.advance_to(found.end);
    use.begin = found.begin;
    use.end = found.end;
    uses.push_back(std::move(use));
  }
  return uses;
}

std::vector<Type> parse(std::uint32_t line, std::string_view text) {
  std::vector<Use> uses = scan(line, text);
  std::vector<Type> types;
  types.reserve(uses.size());
  for (Use &use : uses) {
    types.push_back(std::move(use.type));
  }
  return types;
}

} // namespace macros
} // namespace quillet
