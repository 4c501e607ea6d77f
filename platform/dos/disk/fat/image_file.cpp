// Reading a disk image at offsets.
#include "platform/dos/disk/fat/image_file.h"

#include "platform/dos/disk/file_blocks.h"

namespace pwk {

// Maps the outcome of read_file_at to the FAT reader's errors; the switch breaks on kFailed, so a
// failed read ends at the final return.
FatError read_image(int fd, uint64_t offset, uint8_t* destination, std::size_t count) {
  switch (read_file_at(fd, offset, destination, count)) {
    case BlockRead::kDone:
      return FatError::kNone;
    case BlockRead::kTruncated:
      return FatError::kTruncated;
    case BlockRead::kFailed:
      break;
  }
  return FatError::kReadFailed;
}

}  // namespace pwk
