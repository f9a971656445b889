// Shell here-documents in a spec file: the lines that a layout fix must leave as they are,
// because their bytes (tabs of Makefile recipes, the indentation of Python or YAML, the tabs
// that `<<-` strips) are data for the program that reads them. Pure functions.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillet::formatting {

/// The lines of one here-document: bytes [`begin`, `end`) of the text, from the start of its
/// first body line to the end of its terminator line, the terminator's line feed included (or
/// the end of the text when the terminator is the last line).
struct HereDocument {
  std::size_t begin = 0;
  std::size_t end = 0;

  friend bool operator==(const HereDocument &, const HereDocument &) = default;
};

/// The here-documents of `text`, in text order and without overlap.
///
/// A redirection `<<WORD` or `<<-WORD` (blanks allowed after the operator; `<<<` is a
/// here-string and opens nothing) opens a here-document whose body starts on the line after
/// the command line holding the operator (a command line goes on over lines that end in an
/// unescaped backslash). The delimiter is WORD after shell quote removal (`'...'`, `"..."`,
/// `\c`); it ends at a blank or at one of `;&|<>()`; an empty or unclosed word opens nothing.
/// The terminator is the first later line equal to the delimiter, for `<<-` after removing the
/// line's leading tabs; a line is compared without the carriage returns before its line feed.
/// Several operators on one command line open here-documents that follow one another, each
/// searched from the end of the previous one. An operator whose terminator never comes opens
/// nothing. Operators inside a body or on a terminator line are data, not redirections.
///
/// The text is taken as the shell would see it, whatever section a line belongs to: a false
/// `<<` (in a changelog entry, in Lua or C code) opens nothing unless a line equal to its word
/// follows, and then only keeps lines unchanged.
///
/// Linear in the size of `text`, for any bytes (invalid UTF-8 included).
std::vector<HereDocument> here_documents(std::string_view text);

} // namespace quillet::formatting
