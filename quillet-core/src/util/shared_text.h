// An immutable text shared by its copies: one allocation holds a reference count, the length
// and the bytes, and a copy only counts one reference more. Findings of one kind often carry the
// same message or title thousands of times; sharing it costs one pointer per finding.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace quillet {

class SharedText {
public:
  SharedText() noexcept = default;
  SharedText(std::string_view text) : block_(make(text)) {}
  SharedText(const std::string &text) : SharedText(std::string_view(text)) {}
  SharedText(const char *text) : SharedText(std::string_view(text)) {}

  SharedText(const SharedText &other) noexcept : block_(other.block_) { retain(); }
  SharedText(SharedText &&other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedText &operator=(const SharedText &other) noexcept {
    SharedText copy(other);
    std::swap(block_, copy.block_);
    return *this;
  }
  SharedText &operator=(SharedText &&other) noexcept {
    SharedText moved(std::move(other));
    std::swap(block_, moved.block_);
    return *this;
  }
  ~SharedText() { release(); }

  std::string_view view() const noexcept {
    return block_ == nullptr ? std::string_view() : std::string_view(data(), block_->size);
  }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  std::size_t size() const noexcept { return block_ == nullptr ? 0 : block_->size; }
  bool empty() const noexcept { return size() == 0; }

  friend bool operator==(const SharedText &a, const SharedText &b) noexcept {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator==(const SharedText &a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SharedText &a, const std::string &b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const SharedText &a, const char *b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend std::string operator+(std::string a, const SharedText &b) {
    return std::move(a.append(b.view()));
  }
  friend std::ostream &operator<<(std::ostream &out, const SharedText &text) {
    return out << text.view();
  }

private:
  struct Block {
    std::atomic<std::uint32_t> references;
    std::uint32_t size;
  };

  static Block *make(std::string_view text);
  const char *data() const noexcept { return reinterpret_cast<const char *>(block_ + 1); }
  void retain() noexcept {
    if (block_ != nullptr)
      block_->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept;

  Block *block_ = nullptr;
};

} // namespace quillet
