// A file of a disk image read on a reading thread.
#include "platform/dos/disk/image/image_queued_file.h"

#include <utility>

namespace pwk {

ImageQueuedFile::ImageQueuedFile(std::shared_ptr<const DiskDirectory> directory, std::size_t index,
                                 std::string host_path)
    : directory_(std::move(directory)),
      attribute_(directory_->entry(index).attribute),
      size_(static_cast<int64_t>(directory_->entry(index).size)),
      host_path_(std::move(host_path)) {
  directory_->open(index, room_);
}

uint32_t ImageQueuedFile::read_block(uint8_t* destination, uint32_t count, uint16_t& error) {
  DiskFile* file = room_.file();
  if (!file) {
    error = kErrorInvalidHandle;
    return 0;
  }
  return file->read(destination, count, error);
}

}  // namespace pwk
