// Allocation and release of shared texts.
#include "util/shared_text.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace quillet {

SharedText::Block *SharedText::make(std::string_view text) {
  // An empty text has no block; a null block_ is the empty state that view() and size() handle.
  if (text.empty())
    return nullptr;
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("shared text too long");
  void *memory = ::operator new(sizeof(Block) + text.size());
  auto *block = new (memory) Block{1, static_cast<std::uint32_t>(text.size())};
  // The bytes follow the Block header in the same allocation, where data() reads them at block_ +
  // 1.
  std::memcpy(reinterpret_cast<char *>(block + 1), text.data(), text.size());
  return block;
}

void SharedText::release() noexcept {
  // Only the owner whose decrement drops the count from 1 to 0 frees the block. acq_rel orders
  // other owners' earlier reads before that free.
  if (block_ == nullptr || block_->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  block_->~Block();
  ::operator delete(block_);
  block_ = nullptr;
}

} // namespace quillet
