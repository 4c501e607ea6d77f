// Reads within a part of a disk.
#include "platform/dos/disk/block_window.h"

#include <algorithm>
#include <utility>

namespace pwk {

// The start is clamped to the disk's size before the subtraction, so a window that begins past the
// disk's end holds 0 bytes instead of wrapping to a huge count.
BlockWindow::BlockWindow(std::shared_ptr<const BlockSource> disk, uint64_t first_byte,
                         uint64_t bytes)
    : disk_(std::move(disk)),
      first_byte_(first_byte),
      bytes_(std::min(bytes, disk_->size() - std::min(first_byte, disk_->size()))) {}

BlockRead BlockWindow::read(uint64_t offset, uint8_t* destination, std::size_t count) const {
  // Compared with the bytes left, so that `offset + count` is never formed and cannot overflow.
  if (offset > bytes_ || count > bytes_ - offset) return BlockRead::kTruncated;
  return disk_->read(first_byte_ + offset, destination, count);
}

}  // namespace pwk
