// Opening a file of a disk image for the DOS file services.
#include "platform/dos/disk/image/image_open_file.h"

#include <utility>

namespace pwk {

ImageOpenFile::ImageOpenFile(std::shared_ptr<const DiskDirectory> directory, std::size_t index)
    : directory_(std::move(directory)), file_(directory_->open(index, room_)) {}

}  // namespace pwk
