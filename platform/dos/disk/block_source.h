// The bytes of a disk, or of a part of one, read at offsets: a raw image file, a partition of a
// disk, the disk inside an emulator's or a virtual machine's container. The file systems of a
// disk image read through it; several threads may read one source at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pwk {

enum class BlockRead : uint8_t {
  kDone,
  kTruncated,  // the source ends before the bytes asked for
  kFailed,     // the host could not read them
};

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // How many bytes the source holds.
  virtual uint64_t size() const = 0;
  // Reads `count` bytes at `offset` into `destination`, whole or not at all.
  virtual BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const = 0;
};

}  // namespace pwk
