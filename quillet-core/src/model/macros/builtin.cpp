// The built-in handlers of %define, %global and %undefine.
#include "model/macros/builtin.h"

#include <utility>

#include "model/macros/macros.h"
#include "model/status/status.h"

namespace quillet {

// With a name and at least one more word, the remaining words are joined by single spaces:
// {"x","a","b"} gives the value "a b". The result is stored as a document definition (is_spec) of
// the current file.
std::optional<std::string> define(Status &status, std::vector<std::string> args,
                                  const Range &range) {
  if (args.size() < 2) {
    return std::nullopt;
  }
  std::string value = std::move(args[1]);
  for (std::size_t i = 2; i < args.size(); ++i) {
    value += ' ';
    value += args[i];
  }
  // args[0] is moved only after the loop has read every later argument.
  status.macros.insert(std::move(args[0]),
                       Macro{status.dynamic.file.uri, std::move(value), range, true});
  return std::nullopt;
}

std::optional<std::string> global(Status &status, std::vector<std::string> args,
                                  const Range &range) {
  return define(status, std::move(args), range);
}

// Only the first argument counts. Any extra arguments and the range are ignored.
std::optional<std::string> undefine(Status &status, std::vector<std::string> args, const Range &) {
  if (!args.empty()) {
    status.macros.remove(args.front());
  }
  return std::nullopt;
}

// The keys are string literals, so the string_view keys never dangle.
std::map<std::string_view, Builtin> register_builtins() {
  return {{"%define", &define}, {"%global", &global}, {"%undefine", &undefine}};
}

} // namespace quillet
