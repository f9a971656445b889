// Readable gtest output for the macro engine's records.
#pragma once

#include <ostream>

#include "model/diagnostic/diagnostic.h"
#include "model/macros/macros.h"
#include "model/macros/parser.h"

namespace quillet {

// Prints a range as start line:column-end line:column, for example 3:8-3:11.
inline std::ostream &operator<<(std::ostream &os, const Range &r) {
  return os << r.start.line << ':' << r.start.character << '-' << r.end.line << ':'
            << r.end.character;
}

// gtest calls PrintTo to show a Type when an EXPECT_EQ fails. The kind is printed as its enum
// number.
inline void PrintTo(const Type &t, std::ostream *os) {
  *os << "{kind " << static_cast<int>(t.kind) << ", name \"" << t.name << "\", args [";
  for (const auto &a : t.args) {
    *os << '"' << a << "\" ";
  }
  *os << "], " << t.range << '}';
}

// Shows only whether a source is present, not its text.
inline void PrintTo(const Diagnostic &d, std::ostream *os) {
  *os << "{" << d.range << ", severity " << static_cast<int>(d.severity) << ", \"" << d.message
      << "\"" << (d.source.empty() ? "" : ", with source") << '}';
}

// The last part tells a definition made by the spec text apart from one loaded from a macro file.
inline void PrintTo(const Macro &m, std::ostream *os) {
  *os << "{uri \"" << m.uri << "\", value \"" << m.value << "\", " << m.range
      << (m.is_spec ? ", spec}" : ", file}");
}

} // namespace quillet
