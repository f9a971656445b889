// Decoders of the typed params.
#include "protocol/params.h"

#include <cstdint>
#include <string_view>

#include "util/uri.h"

namespace quillet::protocol {

namespace {

// A missing key or a non-string value gives nothing. Lookup errors carry through simdjson_result,
// so chained lookups such as params["a"]["b"] need no step-by-step checks.
std::optional<std::string> string_of(Params value) {
  std::string_view text;
  if (value.get_string().get(text) != simdjson::SUCCESS)
    return std::nullopt;
  return std::string(text);
}

// The uri is normalised here, so the same document given in different spellings maps to one key. A
// uri that fails to normalise gives nothing.
std::optional<std::string> document_uri(Params params) {
  std::string_view text;
  if (params["textDocument"]["uri"].get_string().get(text) != simdjson::SUCCESS)
    return std::nullopt;
  return uri::normalize(text);
}

// Negative, fractional and too-large numbers give nothing; for example 4294967296 is one past
// UINT32_MAX and is rejected.
std::optional<std::uint32_t> u32_of(Params value) {
  std::uint64_t number = 0;
  if (value.get_uint64().get(number) != simdjson::SUCCESS || number > UINT32_MAX)
    return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

} // namespace

std::optional<DocumentParams> decode_document(Params params) {
  auto uri = document_uri(params);
  if (!uri)
    return std::nullopt;
  return DocumentParams{std::move(*uri)};
}

std::optional<PositionParams> decode_position(Params params) {
  auto uri = document_uri(params);
  auto line = u32_of(params["position"]["line"]);
  auto character = u32_of(params["position"]["character"]);
  // All three parts are decoded first, so one test rejects the params when any of them is missing.
  if (!uri || !line || !character)
    return std::nullopt;
  return PositionParams{std::move(*uri), Position{*line, *character}};
}

std::optional<DidOpenParams> decode_did_open(Params params) {
  auto uri = document_uri(params);
  auto text = string_of(params["textDocument"]["text"]);
  if (!uri || !text)
    return std::nullopt;
  return DidOpenParams{std::move(*uri), std::move(*text)};
}

std::optional<DidChangeParams> decode_did_change(Params params) {
  auto uri = document_uri(params);
  simdjson::dom::array changes;
  if (!uri || params["contentChanges"].get_array().get(changes) != simdjson::SUCCESS)
    return std::nullopt;
  DidChangeParams result{std::move(*uri), std::nullopt};
  // An empty contentChanges list is valid and leaves text empty. Under full sync the first change
  // holds the whole text, and when that change lacks a string text the whole params are rejected.
  if (changes.size() > 0) {
    result.text = string_of(changes.at(0)["text"]);
    if (!result.text)
      return std::nullopt;
  }
  return result;
}

std::optional<ExecuteCommandParams> decode_execute_command(Params params) {
  auto command = string_of(params["command"]);
  if (!command)
    return std::nullopt;
  ExecuteCommandParams result{std::move(*command), std::nullopt};
  simdjson::dom::array arguments;
  // Arguments are optional. A first argument that is not a string, or that fails to normalise,
  // leaves target empty without rejecting the command.
  if (params["arguments"].get_array().get(arguments) == simdjson::SUCCESS && arguments.size() > 0) {
    std::string_view text;
    if (arguments.at(0).get_string().get(text) == simdjson::SUCCESS)
      result.target = uri::normalize(text);
  }
  return result;
}

} // namespace quillet::protocol
