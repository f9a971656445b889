// Framed, ordered writes to a file descriptor from one writer thread.
#include "transport/writer.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string>
#include <unistd.h>

namespace quillet::transport {

namespace {

std::string header(std::size_t length) {
  // header(5) gives "Content-Length: 5\r\n\r\n"; the length counts body bytes only.
  return "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

} // namespace

/// An open streamed message: its header is queued, its pieces follow until close().
class MessageWriter::Stream {
public:
  Stream(MessageWriter &writer, std::size_t length) : writer_(writer), left_(length) {
    std::unique_lock guard(writer_.mutex_);
    // Only one stream is open at a time: a second one waits here until the first has closed.
    writer_.changed_.wait(guard, [&] { return !writer_.streaming_; });
    writer_.streaming_ = true;
    // The header goes into queue_ as the stream's own message, while messages from other callers
    // are now held behind it.
    writer_.push(header(length), true);
  }
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;
  // Closing here still fills the frame when the maker throws midway through write_made.
  ~Stream() {
    if (open_)
      close();
  }

  /// Queues `piece`, cut to what the header announced; waits while the queue is full.
  void add(std::string piece) {
    if (piece.size() > left_) {
      // A second pass that makes more than was counted is cut to the announced length, and close()
      // reports it.
      short_ = true;
      piece.resize(left_);
    }
    if (piece.empty())
      return;
    left_ -= piece.size();
    std::unique_lock guard(writer_.mutex_);
    writer_.changed_.wait(
        guard, [&] { return writer_.broken_ || writer_.queued_bytes_ <= queued_pieces_limit; });
    writer_.push(std::move(piece), true);
  }

  /// Fills the message up to its announced length, then lets the held messages follow.
  /// Returns false once the output is broken.
  bool close() {
    // Cleared first, so the destructor never closes a second time.
    open_ = false;
    bool broken = false;
    try {
      if (left_ > 0 || short_)
        std::cerr << "Сообщение отправлено не целиком: его длина изменилась при записи\n";
      // With 3 MiB announced and 2.5 MiB made, the remaining 0.5 MiB is added as one piece of
      // blanks.
      while (left_ > 0) {
        const std::size_t n = std::min(left_, body_piece_size);
        add(std::string(n, ' '));
      }
    } catch (...) {
      // Without memory to fill it up, the frames that follow cannot be trusted any more.
      broken = true;
    }
    std::lock_guard guard(writer_.mutex_);
    if (broken)
      writer_.broken_ = true;
    writer_.streaming_ = false;
    // Held messages join the queue in the order they were handed over, behind the stream's last
    // piece.
    for (std::string &message : writer_.held_)
      writer_.push(std::move(message), true);
    writer_.held_.clear();
    // Wakes a waiting stream, flush() and the writer thread.
    writer_.changed_.notify_all();
    return !writer_.broken_;
  }

private:
  MessageWriter &writer_;
  std::size_t left_;
  bool short_ = false;
  bool open_ = true;
};

MessageWriter::MessageWriter(int fd, Backlog *backlog)
    : fd_(fd), backlog_(backlog), thread_([this] { run(); }) {}

MessageWriter::~MessageWriter() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void MessageWriter::push(std::string message, bool own_stream) {
  const std::size_t size = message.size();
  // Held messages enter queued_bytes_ only when close() moves them into the queue.
  if (streaming_ && !own_stream) {
    held_.push_back(std::move(message));
  } else {
    queue_.push_back(std::move(message));
    queued_bytes_ += size;
  }
  if (backlog_ != nullptr)
    backlog_->add(size);
  changed_.notify_all();
}

bool MessageWriter::write(std::string_view body) { return write({body}); }

bool MessageWriter::write(std::initializer_list<std::string_view> body) {
  std::size_t length = 0;
  for (const std::string_view part : body)
    length += part.size();
  std::string message = header(length);
  // Header and body share one allocation, so the message is copied once.
  message.reserve(message.size() + length);
  for (const std::string_view part : body)
    message.append(part);
  std::lock_guard guard(mutex_);
  if (broken_)
    return false;
  push(std::move(message), false);
  return true;
}

bool MessageWriter::write_made(const BodyMaker &make) {
  std::string text;
  std::size_t counted = 0;
  const Spill count = [&counted](std::string &made) {
    // The first pass only counts: text is cleared once it reaches whole_body_limit, so a 3 MiB
    // body leaves counted at 0 and is written whole below.
    if (made.size() >= whole_body_limit) {
      counted += made.size();
      made.clear();
    }
  };
  make(text, count);
  if (counted == 0)
    return write(text);
  {
    std::lock_guard guard(mutex_);
    if (broken_)
      return false;
  }
  const std::size_t length = counted + text.size();
  text = std::string();
  // Leaves a quarter piece of headroom for what is appended after text reaches a piece and before
  // the next spill point.
  text.reserve(body_piece_size + body_piece_size / 4);
  Stream stream(*this, length);
  const Spill send = [&stream](std::string &made) {
    if (made.size() < body_piece_size)
      return;
    std::string piece = std::move(made);
    // The moved-from string is replaced with a fresh reserved one before make appends more.
    made = std::string();
    made.reserve(body_piece_size + body_piece_size / 4);
    stream.add(std::move(piece));
  };
  make(text, send);
  // The rest, shorter than a piece, goes last; close() then fills or reports any difference from
  // the count.
  stream.add(std::move(text));
  return stream.close();
}

void MessageWriter::flush() {
  std::unique_lock guard(mutex_);
  changed_.wait(guard, [&] { return queue_.empty() && held_.empty() && !writing_ && !streaming_; });
}

void MessageWriter::run() {
  std::unique_lock guard(mutex_);
  for (;;) {
    // On stopping, the loop still drains the queue first and waits for any open stream to close.
    changed_.wait(guard, [&] { return (stopping_ && !streaming_) || !queue_.empty(); });
    if (queue_.empty())
      return; // stopping, everything written
    std::string message = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    // Once broken, messages are taken from the queue and dropped without being written, so flush()
    // and waiting makers still see progress.
    const bool broken = broken_;
    // Unlocked during the write, so other threads keep queuing while the descriptor blocks.
    guard.unlock();
    std::size_t done = 0;
    bool failed = false;
    while (!broken && done < message.size()) {
      const ssize_t n = ::write(fd_, message.data() + done, message.size() - done);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        failed = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (backlog_ != nullptr)
      backlog_->remove(message.size());
    guard.lock();
    // A message counts as queued until its write has finished, so the back-pressure limit includes
    // the message being written.
    queued_bytes_ -= message.size();
    writing_ = false;
    if (failed)
      broken_ = true;
    changed_.notify_all();
  }
}

} // namespace quillet::transport
