// A file of a disk image read on a reading thread.
#include "platform/dos/disk/image/image_queued_file.h"

namespace pwk {

uint16_t ImageQueuedFile::status(uint8_t& attribute, int64_t& size) {
  // A name the directory did not hold is reported here and in open, not when the object is made.
  if (!index_) return kErrorFileNotFound;
  const DiskEntry& entry = directory_.entry(*index_);
  attribute = entry.attribute;
  size = static_cast<int64_t>(entry.size);
  return 0;
}

uint16_t ImageQueuedFile::open() {
  if (!index_) return kErrorFileNotFound;
  // The returned reference is not kept: read_block gets the file back from `room_`, which close
  // clears.
  directory_.open(*index_, room_);
  return 0;
}

uint32_t ImageQueuedFile::read_block(uint8_t* destination, uint32_t count, uint16_t& error) {
  DiskFile* file = room_.file();
  // No file is in the room before open.
  if (!file) {
    error = kErrorInvalidHandle;
    return 0;
  }
  return file->read(destination, count, error);
}

}  // namespace pwk
