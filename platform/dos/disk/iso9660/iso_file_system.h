// An ISO 9660 volume as a disk's file system, for the volume of a drive over a CD image.
#pragma once

#include <memory>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/iso9660/iso_image.h"

namespace pwk {

std::shared_ptr<const DiskFileSystem> iso_file_system(std::shared_ptr<const IsoImage> image);

}  // namespace pwk
