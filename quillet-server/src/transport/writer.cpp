// Framed, serialised writes to a file descriptor.
#include "transport/writer.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace quillet::transport {

bool MessageWriter::write(std::string_view body) {
  std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  message.append(body);
  std::lock_guard guard(mutex_);
  if (broken_)
    return false;
  std::size_t done = 0;
  while (done < message.size()) {
    const ssize_t n = ::write(fd_, message.data() + done, message.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      broken_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace quillet::transport
