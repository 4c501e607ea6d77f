// Reading a disk image at given offsets, with the FAT reader's errors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/disk/fat/fat_error.h"

namespace pwk {

// Reads `count` bytes at `offset` of the image open at `fd`: kTruncated when it ends first,
// kReadFailed when the host cannot read it.
FatError read_image(int fd, uint64_t offset, uint8_t* destination, std::size_t count);

}  // namespace pwk
