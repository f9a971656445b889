// Framed, serialised writes to a file descriptor.
#include "transport/writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>
#include <sys/uio.h>
#include <unistd.h>

namespace quillet::transport {

bool MessageWriter::write(std::string_view body) { return write({body}); }

bool MessageWriter::write(std::initializer_list<std::string_view> body) {
  std::size_t length = 0;
  for (const std::string_view part : body)
    length += part.size();
  const std::string header = "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  // Header and body parts go out in gathered writes, without copying the body behind the
  // header.
  std::vector<iovec> parts;
  parts.reserve(body.size() + 1);
  parts.push_back({const_cast<char *>(header.data()), header.size()});
  for (const std::string_view part : body)
    if (!part.empty())
      parts.push_back({const_cast<char *>(part.data()), part.size()});
  std::lock_guard guard(mutex_);
  if (broken_)
    return false;
  std::size_t next = 0;
  while (next < parts.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(parts.size() - next, IOV_MAX));
    const ssize_t n = ::writev(fd_, parts.data() + next, count);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      broken_ = true;
      return false;
    }
    auto done = static_cast<std::size_t>(n);
    while (next < parts.size() && done >= parts[next].iov_len) {
      done -= parts[next].iov_len;
      ++next;
    }
    if (next < parts.size()) {
      parts[next].iov_base = static_cast<char *>(parts[next].iov_base) + done;
      parts[next].iov_len -= done;
    }
  }
  return true;
}

} // namespace quillet::transport
