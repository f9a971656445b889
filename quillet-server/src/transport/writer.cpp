// Framed, serialised writes to a file descriptor.
#include "transport/writer.h"

#include <cerrno>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

namespace quillet::transport {

bool MessageWriter::write(std::string_view body) {
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::lock_guard guard(mutex_);
  if (broken_)
    return false;
  // Header and body go out in one gathered write where the pipe takes them, without copying
  // the body behind the header.
  iovec parts[2] = {{const_cast<char *>(header.data()), header.size()},
                    {const_cast<char *>(body.data()), body.size()}};
  std::size_t part = 0;
  while (part < 2) {
    if (parts[part].iov_len == 0) {
      ++part;
      continue;
    }
    const ssize_t n = ::writev(fd_, parts + part, static_cast<int>(2 - part));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      broken_ = true;
      return false;
    }
    auto done = static_cast<std::size_t>(n);
    while (part < 2 && done >= parts[part].iov_len) {
      done -= parts[part].iov_len;
      ++part;
    }
    if (part < 2) {
      parts[part].iov_base = static_cast<char *>(parts[part].iov_base) + done;
      parts[part].iov_len -= done;
    }
  }
  return true;
}

} // namespace quillet::transport
