// Compilation and matching of the four line patterns with PCRE2 (UTF and Unicode classes, JIT
// when the platform offers it). The compiled code is immutable after the one-time set-up; each
// thread keeps its own match data blocks.
#include "model/status/parser/patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "util/utf8.h"

namespace quillet {
namespace {

constexpr std::array<std::string_view, 4> pattern_texts = {
    R"(^(?P<name>[A-Za-z]+)(?P<index>\d+)?(?:\((?P<language>[^)]*)\))?:\s*(?P<body>.*))",
    R"(^(?P<name>%\w+)(?:\((?P<bkts>[^)]*)\))?\s*(?P<body>.*))",
    R"((?s)^(?P<name>%\w+)\s*(?P<tkey>\w+)\s*(?P<body>.*))",
    R"(^(?P<name>%\w+)\s*(?P<body>.*))",
};

constexpr std::array<std::string_view, 6> group_names = {"name", "index", "language",
                                                         "bkts", "tkey",  "body"};

/// Stands in for a byte that starts no valid UTF-8 sequence: a character that `.` matches and
/// `\w`, `\s` and the bracket and colon items of the patterns do not.
constexpr char invalid_stand_in = '\x1A';

struct Compiled {
  pcre2_code *code = nullptr;
  /// Group number per entry of `group_names`, or -1 when the pattern has no such group.
  std::array<int, group_names.size()> numbers{};
};

struct Patterns {
  std::array<Compiled, pattern_texts.size()> compiled;
  pcre2_match_context *context = nullptr;

  Patterns() {
    context = pcre2_match_context_create(nullptr);
    if (context != nullptr) {
      pcre2_set_match_limit(context, 100'000'000);
      pcre2_set_depth_limit(context, 10'000'000);
    }
    // `.` must stop at a line feed only, whatever newline convention the library was built with.
    pcre2_compile_context *compile_context = pcre2_compile_context_create(nullptr);
    if (compile_context != nullptr) {
      pcre2_set_newline(compile_context, PCRE2_NEWLINE_LF);
    }
    for (std::size_t i = 0; i < pattern_texts.size(); ++i) {
      int error = 0;
      PCRE2_SIZE offset = 0;
      pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_texts[i].data()),
                                       pattern_texts[i].size(), PCRE2_UTF | PCRE2_UCP, &error,
                                       &offset, compile_context);
      if (code == nullptr) {
        continue; // cannot happen for the fixed texts; the pattern then matches nothing
      }
      (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // falls back to the interpreter
      Compiled &c = compiled[i];
      c.code = code;
      for (std::size_t g = 0; g < group_names.size(); ++g) {
        const std::string name(group_names[g]);
        const int number =
            pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
        c.numbers[g] = number > 0 ? number : -1;
      }
    }
    pcre2_compile_context_free(compile_context);
  }
  // Process-wide, never destroyed: avoids ordering issues at exit.
};

const Patterns &patterns() {
  static const Patterns *const instance = new Patterns();
  return *instance;
}

std::optional<Group> *group_slot(LineMatch &match, std::size_t g) {
  switch (g) {
  case 0:
    return &match.name;
  case 1:
    return &match.index;
  case 2:
    return &match.language;
  case 3:
    return &match.bkts;
  case 4:
    return &match.tkey;
  default:
    return &match.body;
  }
}

/// A copy of `text` with every invalid byte replaced by `invalid_stand_in` (same byte length).
std::string sanitized(std::string_view text) {
  std::string copy(text);
  std::size_t pos = 0;
  while (pos < copy.size()) {
    const utf8::Decoded d = utf8::decode(copy, pos);
    if (d.invalid()) {
      copy[pos] = invalid_stand_in;
    }
    pos += d.size;
  }
  return copy;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data *data) const { pcre2_match_data_free(data); }
};

bool is_ascii_letter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool is_ascii_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_ascii_word(char ch) { return is_ascii_letter(ch) || is_ascii_digit(ch) || ch == '_'; }
bool is_ascii(char ch) { return static_cast<unsigned char>(ch) < 0x80; }
/// `\s` of the patterns on ASCII: space, tab, line feed, vertical tab, form feed, carriage return.
bool is_ascii_space(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

/// Every pattern is anchored at the start and begins with an ASCII letter (tag) or with "%"
/// (the others), so a statement that starts otherwise cannot match.
bool can_start(LinePattern pattern, std::string_view text) {
  if (text.empty()) {
    return false;
  }
  return pattern == LinePattern::Tag ? is_ascii_letter(text.front()) : text.front() == '%';
}

/// End of the run of characters from `pos` that satisfy `in`.
template <class In> std::size_t skip(std::string_view text, std::size_t pos, In in) {
  while (pos < text.size() && in(text[pos])) {
    ++pos;
  }
  return pos;
}

/// `\s*(?P<body>.*)` from `pos`: the body runs to the next line feed, or with `to_end` (the
/// directive pattern's single-line mode) to the end of the text.
void match_body(LineMatch &match, std::size_t pos, bool to_end) {
  const std::string_view text = match.text;
  const std::size_t start = skip(text, pos, is_ascii_space);
  std::size_t end = to_end ? text.npos : text.find('\n', start);
  if (end == text.npos) {
    end = text.size();
  }
  match.body = Group{start, end};
}

/// The four patterns on a statement of ASCII characters only, without PCRE2: there `\w` is
/// [A-Za-z0-9_], `\d` is [0-9], `\s` is `is_ascii_space` and `.` any character but a line feed,
/// and each pattern's first successful way through is found by the steps below. The statement
/// starts as the pattern requires (`can_start`).
std::optional<LineMatch> match_ascii(LinePattern pattern, std::string_view text) {
  LineMatch match;
  match.text = text;
  if (pattern == LinePattern::Tag) {
    // (?P<name>[A-Za-z]+)(?P<index>\d+)?(?:\((?P<language>[^)]*)\))?:  Neither a shorter name
    // nor a shorter index can be followed by "(" or ":", so the longest runs are the only way.
    const std::size_t name_end = skip(text, 0, is_ascii_letter);
    const std::size_t index_end = skip(text, name_end, is_ascii_digit);
    match.name = Group{0, name_end};
    if (index_end > name_end) {
      match.index = Group{name_end, index_end};
    }
    std::size_t pos = index_end;
    if (pos < text.size() && text[pos] == '(') {
      const std::size_t close = text.find(')', pos + 1);
      if (close == text.npos) {
        return std::nullopt;
      }
      match.language = Group{pos + 1, close};
      pos = close + 1;
    }
    if (pos >= text.size() || text[pos] != ':') {
      return std::nullopt;
    }
    match_body(match, pos + 1, false);
    return match;
  }
  // (?P<name>%\w+)
  const std::size_t word_end = skip(text, 1, is_ascii_word);
  if (word_end == 1) {
    return std::nullopt;
  }
  match.name = Group{0, word_end};
  switch (pattern) {
  case LinePattern::Section: {
    // (?:\((?P<bkts>[^)]*)\))?  taken when a closing parenthesis follows; the rest always
    // matches, so the longest name is the way.
    std::size_t pos = word_end;
    if (pos < text.size() && text[pos] == '(') {
      const std::size_t close = text.find(')', pos + 1);
      if (close != text.npos) {
        match.bkts = Group{pos + 1, close};
        pos = close + 1;
      }
    }
    match_body(match, pos, false);
    return match;
  }
  case LinePattern::Directive: {
    // \s*(?P<tkey>\w+)  A word after the blanks is the key. Otherwise the name gives its last
    // character to the key, when it has one to spare.
    const std::size_t key_start = skip(text, word_end, is_ascii_space);
    if (key_start < text.size() && is_ascii_word(text[key_start])) {
      const std::size_t key_end = skip(text, key_start, is_ascii_word);
      match.tkey = Group{key_start, key_end};
      match_body(match, key_end, true);
      return match;
    }
    if (word_end < 3) {
      return std::nullopt;
    }
    match.name = Group{0, word_end - 1};
    match.tkey = Group{word_end - 1, word_end};
    match_body(match, word_end, true);
    return match;
  }
  default: // Condition
    match_body(match, word_end, false);
    return match;
  }
}

} // namespace

LineSubject::LineSubject(std::string_view text)
    : text_(text),
      ascii_(std::all_of(text.begin(), text.end(), [](char ch) { return is_ascii(ch); })) {
  if (!ascii_ && !utf8::is_valid(text)) {
    repaired_ = sanitized(text);
  }
}

std::optional<LineMatch> match_line(LinePattern pattern, std::string_view text) {
  return match_line(pattern, LineSubject(text));
}

std::optional<LineMatch> match_line(LinePattern pattern, const LineSubject &line) {
  if (!can_start(pattern, line.text())) {
    return std::nullopt;
  }
  return line.ascii() ? match_ascii(pattern, line.text()) : match_with_pcre2(pattern, line);
}

std::optional<LineMatch> match_with_pcre2(LinePattern pattern, const LineSubject &line) {
  const std::string_view text = line.text();
  if (!can_start(pattern, text)) {
    return std::nullopt;
  }
  const Patterns &all = patterns();
  const Compiled &c = all.compiled[static_cast<std::size_t>(pattern)];
  if (c.code == nullptr) {
    return std::nullopt;
  }
  const std::string_view subject = line.matched();
  // One match data block per pattern and thread, reused by every match on that thread.
  thread_local std::array<std::unique_ptr<pcre2_match_data, MatchDataDeleter>, pattern_texts.size()>
      blocks;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> &data =
      blocks[static_cast<std::size_t>(pattern)];
  if (!data) {
    data.reset(pcre2_match_data_create_from_pattern(c.code, nullptr));
    if (!data) {
      return std::nullopt;
    }
  }
  const int rc = pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             0, PCRE2_NO_UTF_CHECK, data.get(), all.context);
  if (rc <= 0) {
    return std::nullopt; // no match, or a limit was hit
  }
  const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data.get());
  const auto pairs = static_cast<int>(pcre2_get_ovector_count(data.get()));
  LineMatch match;
  match.text = text;
  for (std::size_t g = 0; g < group_names.size(); ++g) {
    const int number = c.numbers[g];
    if (number < 0 || number >= pairs || number >= rc) {
      continue;
    }
    const auto pair = static_cast<std::size_t>(number) * 2;
    const PCRE2_SIZE start = ovector[pair];
    const PCRE2_SIZE end = ovector[pair + 1];
    if (start == PCRE2_UNSET || end == PCRE2_UNSET || start > end || end > text.size()) {
      continue;
    }
    *group_slot(match, g) = Group{start, end};
  }
  return match;
}

LineHead line_head(std::string_view text) {
  using Shape = LineHead::Shape;
  if (text.empty()) {
    return {Shape::None, {}};
  }
  const std::size_t size = text.size();
  if (is_ascii_letter(text.front())) {
    // [A-Za-z]+ \d* ( "(" [^)]* ")" )? ":" -- the rest of the tag pattern matches anything.
    std::size_t pos = 1;
    while (pos < size && is_ascii_letter(text[pos])) {
      ++pos;
    }
    const std::string_view name = text.substr(0, pos);
    while (pos < size && is_ascii_digit(text[pos])) {
      ++pos;
    }
    if (pos == size) {
      return {Shape::None, {}};
    }
    if (!is_ascii(text[pos])) {
      return {Shape::Unsure, {}}; // possibly a digit of another script
    }
    if (text[pos] == '(') {
      const std::size_t close = text.find(')', pos + 1);
      if (close == std::string_view::npos) {
        return {Shape::None, {}};
      }
      pos = close + 1;
    }
    if (pos < size && text[pos] == ':') {
      return {Shape::Tag, name};
    }
    return {Shape::None, {}};
  }
  if (text.front() != '%') {
    return {Shape::None, {}};
  }
  // "%" \w+: a word of ASCII characters that ends at ASCII or at the end is settled.
  std::size_t pos = 1;
  while (pos < size && is_ascii_word(text[pos])) {
    ++pos;
  }
  if (pos < size && !is_ascii(text[pos])) {
    return {Shape::Unsure, {}}; // possibly a word character of another script
  }
  if (pos == 1) {
    return {Shape::None, {}};
  }
  return {Shape::Word, text.substr(0, pos)};
}

} // namespace quillet
