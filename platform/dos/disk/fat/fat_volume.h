// Where the FAT volume of a disk image lies: the whole image, or one of its MBR partitions,
// the first FAT partition when no number is asked for.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/disk/fat/fat_boot_sector.h"

namespace pwk {

struct ImageVolume {
  int partition = 0;  // 0: the image has no partition table and is the volume
  uint64_t first_byte = 0;
  uint64_t bytes = 0;  // as much of the volume as the image holds
  FatLayout layout{};
};

// Finds the volume in the image open at `fd`, `image_bytes` long: partition number `partition`
// (numbered as fdisk numbers them), or with 0 the whole image when it begins with a FAT boot
// sector and else its first FAT partition. False, with the reason in `reason`, when there is
// no such volume.
bool find_image_volume(int fd, uint64_t image_bytes, int partition, ImageVolume& volume,
                       std::string& reason);

}  // namespace pwk
