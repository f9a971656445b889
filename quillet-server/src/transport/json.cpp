// simdjson DOM to nlohmann-json conversion and safe serialisation.
#include "transport/json.h"

namespace quillet::transport {

Json to_json(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
  case element_type::ARRAY: {
    Json out = Json::array();
    simdjson::dom::array items;
    // If the array cannot be fetched, an empty array is returned; each item is converted
    // recursively, so the copy is as deep as the input's nesting.
    if (element.get(items) == simdjson::SUCCESS)
      for (simdjson::dom::element item : items)
        out.push_back(to_json(item));
    return out;
  }
  case element_type::OBJECT: {
    Json out = Json::object();
    simdjson::dom::object fields;
    if (element.get(fields) == simdjson::SUCCESS)
      for (auto field : fields)
        out[std::string(field.key)] = to_json(field.value);
    return out;
  }
  case element_type::INT64:
    // The switch has already matched the element's type, so each accessor below reads a value of
    // that type.
    return element.get_int64().value_unsafe();
  case element_type::UINT64:
    return element.get_uint64().value_unsafe();
  case element_type::DOUBLE:
    return element.get_double().value_unsafe();
  case element_type::STRING:
    return std::string(element.get_string().value_unsafe());
  case element_type::BOOL:
    return element.get_bool().value_unsafe();
  case element_type::NULL_VALUE:
    return nullptr;
  }
  // Reached only for a type value that no case lists; it yields null.
  return nullptr;
}

std::string dump(const Json &value) {
  // An indent of -1 gives compact output, and false keeps non-ASCII characters as UTF-8 rather
  // than escaping them.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace quillet::transport
