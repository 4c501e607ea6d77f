// A FAT volume as a disk's file system, for the volume of a drive over the image.
#pragma once

#include <memory>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/fat/fat_image.h"

namespace pwk {

std::shared_ptr<const DiskFileSystem> fat_file_system(std::shared_ptr<const FatImage> image);

}  // namespace pwk
