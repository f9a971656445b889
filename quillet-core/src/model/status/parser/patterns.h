// The four line patterns of the recognizer (tag, section, directive, conditional), compiled once
// per process on first use and shared read-only afterwards; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/status/parser/match.h"

namespace quillet {

/// The line patterns, in the order the recognizer tries them.
enum class LinePattern { Tag, Section, Directive, Condition };

/// A statement made ready for the patterns once, however many of them are tried on it: text
/// that is not valid UTF-8 is matched as if every invalid byte were a one-byte character that
/// is neither a word character nor white space nor a line feed. Refers to the text it is made
/// from.
class LineSubject {
public:
  explicit LineSubject(std::string_view text);

  /// The statement's text.
  [[nodiscard]] std::string_view text() const { return text_; }
  /// What the patterns read: the text, or its copy with the invalid bytes replaced.
  [[nodiscard]] std::string_view matched() const { return repaired_ ? *repaired_ : text_; }
  /// True when the text has ASCII characters only.
  [[nodiscard]] bool ascii() const { return ascii_; }

private:
  std::string_view text_;
  bool ascii_ = false;
  std::optional<std::string> repaired_;
};

/// Matches `pattern` against a statement. Absent when the pattern does not match. Group
/// offsets are byte offsets into the statement's text, which the returned match refers to.
std::optional<LineMatch> match_line(LinePattern pattern, const LineSubject &subject);

/// Matches `pattern` against a statement `text` (see `LineSubject` for invalid UTF-8).
std::optional<LineMatch> match_line(LinePattern pattern, std::string_view text);

/// `match_line` by PCRE2 whatever the text; `match_line` finds the groups of a statement of
/// ASCII characters by hand, and must agree with this.
std::optional<LineMatch> match_with_pcre2(LinePattern pattern, const LineSubject &subject);

/// What the first bytes of a statement tell about the line patterns without running them.
struct LineHead {
  enum class Shape {
    /// No pattern matches.
    None,
    /// Only the tag pattern matches, and its name group is `name`.
    Tag,
    /// The tag pattern does not match; the section and conditional patterns match with `name`
    /// as their name group; the directive pattern either does not match or its name group is
    /// `name` or `name` without its last character.
    Word,
    /// Not settled by the first bytes: the patterns must run.
    Unsure,
  };
  Shape shape = Shape::Unsure;
  std::string_view name;
};

/// The head of a statement `text`: settles most statements from their first bytes (an ASCII
/// tag name and its colon, or "%" and an ASCII word) and leaves the rest as `Unsure`.
LineHead line_head(std::string_view text);

} // namespace quillet
