// A part of a disk as a block source of its own: a partition, or the volume a disk holds. Its
// reads are bounded by its own end, also where the disk goes on behind it, and never reach
// past the disk's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dos/disk/block_source.h"

namespace pwk {

class BlockWindow : public BlockSource {
 public:
  // The `bytes` of `disk` from its byte `first_byte` on, as far as the disk holds them.
  BlockWindow(std::shared_ptr<const BlockSource> disk, uint64_t first_byte, uint64_t bytes);

  uint64_t first_byte() const { return first_byte_; }
  uint64_t size() const override { return bytes_; }
  // kTruncated, with nothing read, for bytes past the window's end.
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const override;

 private:
  std::shared_ptr<const BlockSource> disk_;
  uint64_t first_byte_;
  uint64_t bytes_;
};

}  // namespace pwk
