// The partitions of a disk image with an MBR: the four primary slots and the logical
// partitions chained inside an extended one, numbered as fdisk and sfdisk number them (1 to 4
// the primary slots, 5 on the logical partitions in their chain's order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/disk/block_source.h"

namespace pwk {

// The highest number a partition is read by: the four primary slots and 128 logical
// partitions, more than any tool makes.
constexpr int kLastPartitionNumber = 4 + 128;

struct Partition {
  int number;
  uint8_t type;  // the MBR's partition type byte
  uint64_t first_byte;
  uint64_t bytes;
};

// Whether `type` is one of the FAT partition types (FAT12, FAT16, FAT32, hidden or not).
bool is_fat_partition_type(uint8_t type);

// Reads the partition table of `disk` from its first sector, `sector` (512 bytes), and the
// chain of extended boot records behind an extended partition. False,
// with the reason in `reason`, when the sector holds no MBR; a broken chain of logical
// partitions ends the list where it breaks. Empty slots give no partition.
bool read_partition_table(const BlockSource& disk, const uint8_t* sector,
                          std::vector<Partition>& partitions, std::string& reason);

}  // namespace pwk
