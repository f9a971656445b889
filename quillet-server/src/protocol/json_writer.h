// A small JSON writer that appends straight to a string, for the large answers (diagnostics,
// code actions, completion lists). Its output is byte for byte what the JSON library's dump
// gives for the same values: keys are written by the caller in the library's (sorted) order,
// strings are escaped the same way and invalid UTF-8 is replaced by U+FFFD the same way.
// Not thread-safe; one writer per message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::protocol {

class JsonWriter {
public:
  /// Appends to `out`, which the caller owns and keeps alive.
  explicit JsonWriter(std::string &out) : out_(out) {}

  /// JSON text that the caller has already made (punctuation, quoted keys).
  JsonWriter &raw(std::string_view text) {
    out_.append(text);
    return *this;
  }
  JsonWriter &raw(char c) {
    out_.push_back(c);
    return *this;
  }
  /// A quoted, escaped string.
  JsonWriter &string(std::string_view text);
  JsonWriter &number(std::uint64_t value);
  JsonWriter &boolean(bool value) { return raw(value ? "true" : "false"); }

private:
  std::string &out_;
};

} // namespace quillet::protocol
