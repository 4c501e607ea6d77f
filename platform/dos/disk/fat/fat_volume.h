// Where the FAT volume of a disk image lies: the whole image, or one of its MBR partitions,
// the first FAT partition when no number is asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/fat/fat_boot_sector.h"

namespace pwk {

struct FatVolume {
  int partition = 0;  // 0: the image has no partition table and is the volume
  uint64_t first_byte = 0;
  // The volume's bytes, as much of them as the image holds: reads past them are kTruncated.
  std::shared_ptr<const BlockSource> bytes;
  FatLayout layout{};
};

// Finds the volume on `disk`: partition number `partition` (numbered as fdisk numbers them),
// or with 0 the whole disk when it begins with a FAT boot sector and else its first FAT
// partition. False, with the reason in `reason`, when there is no such volume.
bool find_fat_volume(const std::shared_ptr<const BlockSource>& disk, int partition,
                     FatVolume& volume, std::string& reason);

}  // namespace pwk
