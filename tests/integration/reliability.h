// Helpers of the fault, stress and real-file tests: reading the undefined macro names out of a
// publication, the server's resident memory, and waits that give up only when the server stops
// making progress (so a slow sanitizer build is never mistaken for a hang).
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

#include "lsp_client.h"

namespace quillet::test {

/// The names of the undefined macros that a publishDiagnostics notification reports.
inline std::set<std::string> undefined_names(const Json &publish) {
  static const std::string prefix = "Макрос не найден: '";
  std::set<std::string> names;
  for (const Json &d : publish["params"]["diagnostics"]) {
    const std::string message = d.value("message", "");
    if (message.rfind(prefix, 0) == 0 && message.size() > prefix.size())
      names.insert(message.substr(prefix.size(), message.size() - prefix.size() - 1));
  }
  return names;
}

/// The resident set size of process `pid` in KiB, or nothing.
inline std::optional<long> resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(4096, '\n');
  }
  return std::nullopt;
}

/// Hands every message from index `from` on to `take`, in arrival order, until it returns true.
/// Gives up only when no new message arrives within the client's deadline (or the server's
/// output ends) while `take` is still waiting.
inline bool feed_until(LspClient &client, const std::function<bool(const Json &)> &take,
                       std::size_t from = 0) {
  std::size_t next = from;
  for (;;) {
    const std::size_t start = next;
    if (client.wait_for(
            [&](const Json &m) {
              ++next;
              return take(m);
            },
            next))
      return true;
    if (next == start && client.message_count() == next)
      return false;
  }
}

} // namespace quillet::test
