// Process entry: serves LSP on standard input and output until `exit` or the end of input.
// Standard output carries protocol messages only: the writer gets a private copy of the
// descriptor, and descriptor 1 is pointed at standard error so that no stray output can
// corrupt the stream.
#include <cerrno>
#include <csignal>
#include <iostream>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>
#include <system_error>
#include <unistd.h>

#include "server/backend.h"
#include "server/methods.h"
#include "transport/connection.h"

int main() {
#ifdef __GLIBC__
  // One malloc arena for every thread. With an arena per worker, the transient copies of
  // each change (frame, text, normal form, message) stay reserved up to four times over: a
  // burst of changes of a 1.4 MB file peaked at 50-64 MB, with one arena at 29-31 MB for about
  // the same CPU time (bench/RESULTS.md). Set before any thread starts.
  ::mallopt(M_ARENA_MAX, 1);
#endif
  std::signal(SIGPIPE, SIG_IGN);
  int output = ::dup(STDOUT_FILENO);
  if (output < 0)
    output = STDOUT_FILENO;
  else
    ::dup2(STDERR_FILENO, STDOUT_FILENO);

  auto input = [](char *data, std::size_t size) -> std::ptrdiff_t {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, data, size);
      if (n < 0 && errno == EINTR)
        continue;
      return n;
    }
  };
  std::optional<quillet::transport::Connection> connection;
  try {
    connection.emplace(input, output);
  } catch (const std::system_error &) {
    std::cerr << "Failed building the Runtime\n"; // the worker threads could not be started
    return 1;
  }
  quillet::server::Backend backend(*connection);
  quillet::server::serve(*connection, backend);
  return 0;
}
