// Bracket balance of the statement splitter: which brackets are open at the current character.
#pragma once

#include <vector>

namespace quillet {

/// Fed one character at a time by the splitter. A character that follows a backslash is
/// skipped (so `\(` opens nothing and `\\(` opens nothing either); closers that do not match
/// the innermost opener are ignored.
struct Balance {
  /// Open brackets, innermost last: '(', '[' or '{'.
  std::vector<char> brackets;
  /// The character fed before the current one; NUL at start.
  char32_t previous = 0;

  void push(char32_t ch);
};

inline void Balance::push(char32_t ch) {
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

} // namespace quillet
