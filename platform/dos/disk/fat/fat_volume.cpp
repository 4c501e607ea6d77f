// Finding a disk image's FAT volume: its boot sector at the start, or in a partition.
#include "platform/dos/disk/fat/fat_volume.h"

#include <algorithm>
#include <vector>

#include "platform/dos/disk/block_window.h"
#include "platform/dos/disk/disk_content.h"
#include "platform/dos/disk/fat/fat_error.h"
#include "platform/dos/disk/partition_table.h"

namespace pwk {
namespace {

// Reads the boot sector of the volume that begins at `first_byte` of `disk` and may take up to
// `bytes`. Where it is no FAT volume, `named` tells whether `reason` names what it holds.
bool read_volume(const std::shared_ptr<const BlockSource>& disk, uint64_t first_byte,
                 uint64_t bytes, FatVolume& volume, std::string& reason, bool& named) {
  const BlockWindow room(disk, first_byte, bytes);
  uint8_t start[kBootBytes] = {};
  if (room.read(0, start, std::min<uint64_t>(room.size(), kBootBytes)) == BlockRead::kFailed) {
    reason = describe(FatError::kReadFailed);
    return false;
  }
  if (!read_boot_sector(start, room.size(), volume.layout, reason)) {
    // What its content is, where that can be told; a FAT volume's or a partition table's own
    // complaint says more.
    const DiskContent content = identify_disk_content(room);
    named = content != DiskContent::kUnknown && content != DiskContent::kFatVolume &&
            content != DiskContent::kPartitionedDisk;
    if (named) {
      reason = std::string("it holds ") + describe(content) + ", not a FAT one";
    } else if (!begins_with_boot_jump(start)) {
      // The complaint about its parameter block would be about bytes that are none.
      reason = "its first sector holds no FAT boot sector";
    }
    return false;
  }
  volume.first_byte = first_byte;
  volume.bytes = std::make_shared<BlockWindow>(disk, first_byte,
                                               std::min(room.size(), volume.layout.volume_bytes));
  return true;
}

std::string numbers_of(const std::vector<Partition>& partitions) {
  std::string text;
  for (const Partition& p : partitions) {
    if (!text.empty()) text += ", ";
    text += std::to_string(p.number);
  }
  return text;
}

std::string type_text(uint8_t type) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[type >> 4] + kDigits[type & 15];
}

}  // namespace

bool find_fat_volume(const std::shared_ptr<const BlockSource>& disk, int partition,
                     FatVolume& volume, std::string& reason) {
  const uint64_t image_bytes = disk->size();
  if (image_bytes < 512) {
    reason = "it is " + std::to_string(image_bytes) + (image_bytes == 1 ? " byte" : " bytes") +
             " long, shorter than a sector";
    return false;
  }
  uint8_t sector[512];
  if (const FatError error = fat_error_of(disk->read(0, sector, sizeof sector));
      error != FatError::kNone) {
    reason = describe(error);
    return false;
  }
  std::string boot_reason;
  bool named = false;
  const bool whole = read_volume(disk, 0, image_bytes, volume, boot_reason, named);
  if (whole && partition == 0) return true;
  std::vector<Partition> partitions;
  std::string table_reason;
  if (!read_partition_table(*disk, sector, partitions, table_reason)) {
    // A boot sector's own complaint, or the file system the image holds, says more than "no
    // partition table", unless the first sector does not even begin like a boot sector.
    reason = whole ? "it has no partition table: the whole image is one FAT volume"
             : named || begins_with_boot_jump(sector) ? boot_reason
                                                      : table_reason;
    return false;
  }
  const Partition* chosen = nullptr;
  for (const Partition& p : partitions) {
    if (partition == 0 ? is_fat_partition_type(p.type) : p.number == partition) {
      chosen = &p;
      break;
    }
  }
  if (!chosen) {
    reason = partition == 0 ? "its partition table holds no FAT partition"
                            : "its partition table has no partition " + std::to_string(partition) +
                                  " (it has " + numbers_of(partitions) + ")";
    return false;
  }
  if (chosen->first_byte >= image_bytes) {
    reason = "partition " + std::to_string(chosen->number) + " begins past the image's end";
    return false;
  }
  if (!read_volume(disk, chosen->first_byte, chosen->bytes, volume, reason, named)) {
    reason = "partition " + std::to_string(chosen->number) + " (type " + type_text(chosen->type) +
             ") is no FAT volume: " + reason;
    return false;
  }
  volume.partition = chosen->number;
  return true;
}

}  // namespace pwk
