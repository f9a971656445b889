// A small JSON writer that appends straight to a string, for the large answers (diagnostics,
// code actions, completion lists). Its output is byte for byte what the JSON library's dump
// gives for the same values: keys are written by the caller in the library's (sorted) order,
// strings are escaped the same way and invalid UTF-8 is replaced by U+FFFD the same way.
// Not thread-safe; one writer per message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillet::protocol {

class JsonWriter {
public:
  /// Takes away what is written so far when that is long enough to be handed on (leaving the
  /// text empty); for messages written in pieces.
  using Spill = std::function<void(std::string &text)>;

  /// Appends to `out`, which the caller owns and keeps alive; `spill`, when given, too.
  explicit JsonWriter(std::string &out, const Spill *spill = nullptr) : out_(out), spill_(spill) {}

  /// A point between two values, where what is written so far may be handed on.
  void boundary() {
    if (spill_ != nullptr)
      (*spill_)(out_);
  }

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
  const Spill *spill_;
};

} // namespace quillet::protocol
