// MBR partition tables: the primary slots, and the logical partitions behind an extended one.
#include "platform/dos/disk/partition_table.h"

#include <set>

#include "platform/dos/disk/little_endian.h"

namespace pwk {
namespace {

// The layout of a master boot record, and of each extended boot record in a chain: four
// slots of 16 bytes, then the signature 55h AAh that ends the sector.
namespace mbr {
constexpr uint64_t kSectorBytes = 512;
constexpr int kSlots = 446;
constexpr int kSlotBytes = 16;
constexpr int kSignature = 510;
// A slot.
constexpr int kStatus = 0;  // 00h, or 80h where it is the partition started from
constexpr int kType = 4;
constexpr int kFirstSector = 8;   // 32 bits
constexpr int kSectorCount = 12;  // 32 bits
}  // namespace mbr

struct Slot {
  uint8_t status;
  uint8_t type;
  uint32_t first_sector;
  uint32_t sectors;
};

bool has_signature(const uint8_t* sector) {
  return sector[mbr::kSignature] == 0x55 && sector[mbr::kSignature + 1] == 0xAA;
}

Slot slot(const uint8_t* sector, int index) {
  const uint8_t* at = sector + mbr::kSlots + mbr::kSlotBytes * index;
  return {at[mbr::kStatus], at[mbr::kType], little_32(at + mbr::kFirstSector),
          little_32(at + mbr::kSectorCount)};
}

bool is_used(const Slot& s) {
  return s.type != 0 && s.sectors != 0;
}
bool is_extended(uint8_t type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

// The logical partitions in the chain of extended boot records that starts at the extended
// partition `extended`; each record's next link is relative to the extended partition's start.
void read_logical_partitions(const BlockSource& disk, const Slot& extended,
                             std::vector<Partition>& partitions) {
  const uint64_t base = extended.first_sector;
  const uint64_t end = base + extended.sectors;
  std::set<uint64_t> visited;
  uint64_t record = base;
  uint8_t sector[mbr::kSectorBytes];
  for (int number = 5; number <= kLastPartitionNumber; ++number) {
    if (record >= end || !visited.insert(record).second) return;
    if (disk.read(record * mbr::kSectorBytes, sector, sizeof sector) != BlockRead::kDone ||
        !has_signature(sector)) {
      return;
    }
    const Slot logical = slot(sector, 0);
    const Slot next = slot(sector, 1);
    if (!is_used(logical)) return;
    partitions.push_back({number, logical.type, (record + logical.first_sector) * mbr::kSectorBytes,
                          uint64_t{logical.sectors} * mbr::kSectorBytes});
    if (!is_used(next) || !is_extended(next.type)) return;
    record = base + next.first_sector;
  }
}

}  // namespace

bool is_fat_partition_type(uint8_t type) {
  switch (type & ~0x10) {  // 0x10 hides a partition from DOS
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

bool read_partition_table(const BlockSource& disk, const uint8_t* sector,
                          std::vector<Partition>& partitions, std::string& reason) {
  partitions.clear();
  if (!has_signature(sector)) {
    reason = "its first sector holds neither a FAT boot sector nor a partition table";
    return false;
  }
  Slot slots[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    slots[i] = slot(sector, i);
    if (slots[i].status != 0x00 && slots[i].status != 0x80) {
      reason = "its first sector holds neither a FAT boot sector nor a partition table";
      return false;
    }
    any = any || is_used(slots[i]);
  }
  if (!any) {
    reason = "its partition table is empty";
    return false;
  }
  if (slots[0].type == 0xEE) {
    reason = "it has a GUID partition table; only MBR partition tables are read";
    return false;
  }
  const Slot* extended = nullptr;
  for (int i = 0; i < 4; ++i) {
    if (!is_used(slots[i])) continue;
    partitions.push_back({i + 1, slots[i].type, uint64_t{slots[i].first_sector} * mbr::kSectorBytes,
                          uint64_t{slots[i].sectors} * mbr::kSectorBytes});
    if (!extended && is_extended(slots[i].type)) extended = &slots[i];
  }
  if (extended) read_logical_partitions(disk, *extended, partitions);
  return true;
}

}  // namespace pwk
