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

} // namespace quillet
