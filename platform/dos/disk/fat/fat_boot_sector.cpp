// The layout of a FAT volume from its BIOS parameter block, checked field by field, or from
// the media byte of a floppy that has none.
#include "platform/dos/disk/fat/fat_boot_sector.h"

#include <bit>
#include <cstdio>

#include "platform/dos/disk/fat/fat_layout.h"
#include "platform/dos/disk/little_endian.h"

namespace pwk {
namespace {

// The fields of a parameter block that the layout needs.
struct Parameters {
  uint32_t bytes_per_sector;
  uint32_t sectors_per_cluster;
  uint32_t reserved_sectors;
  uint32_t fats;
  uint32_t root_entries;
  uint64_t total_sectors;
  uint8_t media;
  uint64_t fat_sectors;
  bool fat32;  // the 16-bit FAT size is 0: the FAT32 fields follow
  uint32_t root_cluster = 0;
  uint32_t extended_flags = 0;
  uint32_t fsinfo_sector = 0;
};

// The formats of the floppies DOS 1 to 3 wrote without a parameter block (160, 180, 320 and
// 360 KB; 720 KB and 1.2 MB share a media byte): 512-byte sectors, one reserved sector, two
// FATs.
struct FloppyFormat {
  uint8_t media;
  uint32_t total_sectors;
  uint32_t sectors_per_cluster;
  uint32_t root_entries;
  uint32_t fat_sectors;
};
constexpr FloppyFormat kFloppyFormats[] = {
    {0xFE, 320, 1, 64, 1},  {0xFC, 360, 1, 64, 2},   {0xFF, 640, 2, 112, 1},
    {0xFD, 720, 2, 112, 2}, {0xF9, 1440, 2, 112, 3}, {0xF9, 2400, 1, 224, 7},
};

// The most clusters each FAT type can number, the last one just below the values that mark
// reserved and bad clusters (FAT32 has 28 bits).
constexpr uint64_t kMostFat16Clusters = 0xFFF4;
constexpr uint64_t kMostFat32Clusters = 0x0FFFFFF5;
constexpr uint64_t kFewestFat16Clusters = 4085;

std::string text(const char* format, unsigned long long a, unsigned long long b = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

Parameters parameters_of(const uint8_t* s) {
  using namespace fat::boot;
  Parameters p{};
  p.bytes_per_sector = little_16(s + kBytesPerSector);
  p.sectors_per_cluster = s[kSectorsPerCluster];
  p.reserved_sectors = little_16(s + kReservedSectors);
  p.fats = s[kFatCount];
  p.root_entries = little_16(s + kRootEntries);
  p.total_sectors = little_16(s + kTotalSectors16) != 0 ? little_16(s + kTotalSectors16)
                                                        : little_32(s + kTotalSectors32);
  p.media = s[kMedia];
  p.fat_sectors = little_16(s + kFatSectors16);
  p.fat32 = p.fat_sectors == 0;
  if (p.fat32) {
    p.fat_sectors = little_32(s + kFatSectors32);
    p.extended_flags = little_16(s + kExtendedFlags);
    p.root_cluster = little_32(s + kRootCluster);
    p.fsinfo_sector = little_16(s + kFsInfoSector);
  }
  return p;
}

// The FAT in use: FAT32's extended flags may name one, else the first.
uint64_t fat_in_use(const Parameters& p) {
  const bool one = p.fat32 && (p.extended_flags & fat::boot::kOneFatInUse);
  return one ? p.extended_flags & fat::boot::kFatInUseMask : 0;
}

// The fields themselves: each within what a FAT volume can have.
bool check_fields(const Parameters& p, std::string& reason) {
  const uint32_t bps = p.bytes_per_sector;
  if (bps < 512 || bps > 4096 || !std::has_single_bit(bps)) {
    reason = text("its boot sector gives %llu bytes per sector", bps);
  } else if (p.sectors_per_cluster == 0 || !std::has_single_bit(p.sectors_per_cluster)) {
    reason = text("its boot sector gives %llu sectors per cluster", p.sectors_per_cluster);
  } else if (p.reserved_sectors == 0) {
    reason = "its boot sector gives no reserved sector for itself";
  } else if (p.fats == 0) {
    reason = "its boot sector gives no FAT";
  } else if (p.media != 0xF0 && p.media < 0xF8) {
    reason = text("its boot sector gives the media byte 0x%02llX, which no disk has", p.media);
  } else if (p.total_sectors == 0) {
    reason = "its boot sector gives no sectors";
  } else if (p.fat_sectors == 0) {
    reason = "its boot sector gives no sectors to the FAT";
  } else if (p.fat32 && p.root_entries != 0) {
    reason = "its boot sector gives a FAT32 volume a fixed root directory";
  } else if (!p.fat32 && p.root_entries == 0) {
    reason = "its boot sector gives no root directory";
  } else if (fat_in_use(p) >= p.fats) {
    reason =
        text("its boot sector makes FAT %llu of %llu the one in use", fat_in_use(p) + 1, p.fats);
  } else {
    return true;
  }
  return false;
}

// The regions the fields make, checked against each other and against the image.
bool lay_out(const Parameters& p, uint64_t available, FatLayout& layout, std::string& reason) {
  if (!check_fields(p, reason)) return false;
  const uint64_t bps = p.bytes_per_sector;
  const uint64_t root_sectors = (uint64_t{p.root_entries} * fat::dir_entry::kBytes + bps - 1) / bps;
  const uint64_t data_sector = p.reserved_sectors + p.fats * p.fat_sectors + root_sectors;
  if (data_sector >= p.total_sectors) {
    reason = "its boot sector leaves no room for data";
    return false;
  }
  const uint64_t clusters = (p.total_sectors - data_sector) / p.sectors_per_cluster;
  FatLayout l{};
  l.type = p.fat32                           ? FatType::kFat32
           : clusters < kFewestFat16Clusters ? FatType::kFat12
                                             : FatType::kFat16;
  if (clusters == 0) {
    reason = "its boot sector leaves no room for a cluster";
    return false;
  }
  if (clusters > (p.fat32 ? kMostFat32Clusters : kMostFat16Clusters)) {
    reason = text("its volume has %llu clusters, more than its FAT can number", clusters);
    return false;
  }
  l.bytes_per_sector = p.bytes_per_sector;
  l.cluster_bytes = p.bytes_per_sector * p.sectors_per_cluster;
  l.cluster_count = static_cast<uint32_t>(clusters);
  l.fat_bytes = ((clusters + 2) * l.entry_bits() + 7) / 8;
  if (l.fat_bytes > p.fat_sectors * bps) {
    reason =
        text("its FAT of %llu sectors is too small for its %llu clusters", p.fat_sectors, clusters);
    return false;
  }
  l.fat_offset = (p.reserved_sectors + fat_in_use(p) * p.fat_sectors) * bps;
  l.root_offset = (p.reserved_sectors + p.fats * p.fat_sectors) * bps;
  l.root_entries = p.root_entries;
  l.root_cluster = p.root_cluster;
  l.data_offset = data_sector * bps;
  l.volume_bytes = p.total_sectors * bps;
  l.fsinfo_offset = p.fat32 && p.fsinfo_sector != 0 && p.fsinfo_sector < p.reserved_sectors
                        ? p.fsinfo_sector * bps
                        : 0;
  l.media = p.media;
  if (p.fat32 && (l.root_cluster < 2 || l.root_cluster > l.last_cluster())) {
    reason = text("its root directory begins at cluster %llu, which the volume does not have",
                  l.root_cluster);
    return false;
  }
  if (available < bps) {
    reason = "the image ends inside its boot sector";
    return false;
  }
  if (available < l.fat_offset + l.fat_bytes) {
    reason = text("the image ends %llu bytes into the volume, before its FAT does", available);
    return false;
  }
  if (!p.fat32 && available < l.root_offset + uint64_t{l.root_entries} * fat::dir_entry::kBytes) {
    reason = text("the image ends %llu bytes into the volume, before its root directory does",
                  available);
    return false;
  }
  layout = l;
  return true;
}

// The format of a floppy without parameter block: the one of its media byte whose size is
// nearest the image's.
const FloppyFormat* floppy_format(const uint8_t* start, uint64_t available) {
  const uint8_t media = start[fat::floppy::kMedia];
  if (start[fat::floppy::kFiller] != 0xFF || start[fat::floppy::kFiller + 1] != 0xFF) {
    return nullptr;
  }
  const FloppyFormat* best = nullptr;
  uint64_t best_distance = 0;
  for (const FloppyFormat& format : kFloppyFormats) {
    if (format.media != media) continue;
    const uint64_t bytes = uint64_t{format.total_sectors} * 512;
    const uint64_t distance = bytes > available ? bytes - available : available - bytes;
    if (!best || distance < best_distance) {
      best = &format;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

bool begins_with_boot_jump(const uint8_t* start) {
  using namespace fat::boot;
  return (start[kJump] == kShortJump && start[kJump + 2] == kNop) || start[kJump] == kNearJump;
}

bool read_boot_sector(const uint8_t* start, uint64_t available, FatLayout& layout,
                      std::string& reason) {
  if (lay_out(parameters_of(start), available, layout, reason)) return true;
  const FloppyFormat* format = floppy_format(start, available);
  if (!format) return false;
  Parameters p{};
  p.bytes_per_sector = 512;
  p.sectors_per_cluster = format->sectors_per_cluster;
  p.reserved_sectors = 1;
  p.fats = 2;
  p.root_entries = format->root_entries;
  p.total_sectors = format->total_sectors;
  p.media = format->media;
  p.fat_sectors = format->fat_sectors;
  std::string floppy_reason;
  if (!lay_out(p, available, layout, floppy_reason)) {
    reason = floppy_reason;
    return false;
  }
  layout.from_media_byte = true;
  return true;
}

}  // namespace pwk
