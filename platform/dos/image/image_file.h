// A disk image file: opened for reading only, its access time kept where the user may, and
// read at given offsets with pread, so that threads can read it at once through one descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/image/fat_error.h"

namespace pwk {

// Opens the regular file `path` for reading without blocking and without changing its access
// time where the user may (as its owner or root); -1, with the reason in `reason` and errno
// set, when it cannot be opened or is not a regular file. `bytes` receives its size.
int open_image_file(const std::string& path, uint64_t& bytes, std::string& reason);

// Reads `count` bytes at `offset` of the image open at `fd`: kTruncated when it ends first,
// kReadFailed when the host cannot read it.
FatError read_image(int fd, uint64_t offset, uint8_t* destination, std::size_t count);

}  // namespace pwk
