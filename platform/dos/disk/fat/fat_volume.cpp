// Finding a disk image's FAT volume: its boot sector at the start, or in a partition.
#include "platform/dos/disk/fat/fat_volume.h"

#include <algorithm>
#include <vector>

#include "platform/dos/disk/fat/image_file.h"
#include "platform/dos/disk/fat/other_file_system.h"
#include "platform/dos/disk/fat/partition_table.h"

namespace pwk {
namespace {

// Reads the boot sector of the volume that begins at `first_byte` and may take up to `bytes`.
// Where it is no FAT volume, `named` tells whether `reason` names the file system it holds.
bool read_volume(int fd, uint64_t first_byte, uint64_t bytes, ImageVolume& volume,
                 std::string& reason, bool& named) {
  uint8_t start[kBootBytes] = {};
  const FatError error = read_image(fd, first_byte, start, std::min<uint64_t>(bytes, kBootBytes));
  if (error == FatError::kReadFailed) {
    reason = describe(error);
    return false;
  }
  if (!read_boot_sector(start, bytes, volume.layout, reason)) {
    const std::string other = other_file_system(fd, first_byte, bytes);
    named = !other.empty();
    if (named) {
      reason = "it holds an " + other + " volume, not a FAT one";
    } else if (!begins_with_boot_jump(start)) {
      // The complaint about its parameter block would be about bytes that are none.
      reason = "its first sector holds no FAT boot sector";
    }
    return false;
  }
  volume.first_byte = first_byte;
  volume.bytes = std::min(bytes, volume.layout.volume_bytes);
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

bool find_image_volume(int fd, uint64_t image_bytes, int partition, ImageVolume& volume,
                       std::string& reason) {
  if (image_bytes < 512) {
    reason = "it is " + std::to_string(image_bytes) + (image_bytes == 1 ? " byte" : " bytes") +
             " long, shorter than a sector";
    return false;
  }
  uint8_t sector[512];
  if (const FatError error = read_image(fd, 0, sector, sizeof sector); error != FatError::kNone) {
    reason = describe(error);
    return false;
  }
  std::string boot_reason;
  bool named = false;
  const bool whole = read_volume(fd, 0, image_bytes, volume, boot_reason, named);
  if (whole && partition == 0) return true;
  std::vector<Partition> partitions;
  std::string table_reason;
  if (!read_partition_table(fd, sector, partitions, table_reason)) {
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
  const uint64_t bytes = std::min(chosen->bytes, image_bytes - chosen->first_byte);
  if (!read_volume(fd, chosen->first_byte, bytes, volume, reason, named)) {
    reason = "partition " + std::to_string(chosen->number) + " (type " + type_text(chosen->type) +
             ") is no FAT volume: " + reason;
    return false;
  }
  volume.partition = chosen->number;
  return true;
}

}  // namespace pwk
