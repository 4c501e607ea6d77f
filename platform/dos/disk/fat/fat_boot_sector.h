// Where a FAT volume keeps its FAT, its root directory and its clusters: read from the BIOS
// parameter block of its boot sector, or, for the floppies of the first DOS versions that have
// none, from a table of their formats found by the media byte that begins the FAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/disk/fat/fat_layout.h"

namespace pwk {

enum class FatType : uint8_t { kFat12, kFat16, kFat32 };

// Offsets are in bytes from the volume's first byte.
struct FatLayout {
  FatType type;
  uint32_t bytes_per_sector;
  uint32_t cluster_bytes;
  uint32_t cluster_count;  // data clusters, numbered 2 to cluster_count + 1
  uint64_t fat_offset;     // the FAT in use
  uint64_t fat_bytes;      // as much of it as holds an entry for every cluster
  uint64_t root_offset;    // the fixed root directory of FAT12 and FAT16
  uint32_t root_entries;
  uint32_t root_cluster;  // FAT32: the root directory's first cluster
  uint64_t data_offset;   // cluster 2
  uint64_t volume_bytes;
  uint64_t fsinfo_offset;  // FAT32: the FSInfo sector; 0 when there is none
  uint8_t media;
  bool from_media_byte;  // a floppy without parameter block

  uint32_t last_cluster() const { return cluster_count + 1; }
  unsigned entry_bits() const {
    return type == FatType::kFat12 ? 12 : type == FatType::kFat16 ? 16 : 32;
  }
};

// The bytes of a volume's start that read_boot_sector needs: the boot sector's parameter
// block and, for a floppy without one, the media byte of the FAT behind it.
constexpr std::size_t kBootBytes = fat::floppy::kFiller + 2;

// Reads the layout from `start`, the first kBootBytes of the volume, of which `available`
// bytes are in the image. False, with the reason in `reason`, when they describe no FAT volume
// or one whose boot sector, FAT or fixed root directory the image does not hold whole.
bool read_boot_sector(const uint8_t* start, uint64_t available, FatLayout& layout,
                      std::string& reason);

// Whether `start` begins with the jump of a boot sector.
bool begins_with_boot_jump(const uint8_t* start);

}  // namespace pwk
