// File systems known by their magic numbers: the ext family by its superblock, exFAT and NTFS by
// the name in their boot sectors.
#include "platform/dos/disk/other_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/disk/little_endian.h"

namespace pwk {
namespace {

// The superblock of ext2, ext3 and ext4 begins 1024 bytes into the volume.
constexpr std::size_t kExtSuperblock = 1024;
constexpr uint32_t kExtMagic = 0xEF53;
constexpr uint32_t kExtHasJournal = 0x0004;  // of the compatible features
// The features ext3 knows; a volume with any other is ext4's.
constexpr uint32_t kExt3Incompatible =
    0x0002 | 0x0004 | 0x0010;                                 // file type, recovery, meta groups
constexpr uint32_t kExt3ReadOnly = 0x0001 | 0x0002 | 0x0004;  // sparse groups, large files, B-trees

const char* ext_kind(const uint8_t* superblock) {
  if (little_16(superblock + 56) != kExtMagic) return nullptr;
  const uint32_t compatible = little_32(superblock + 92);
  const uint32_t incompatible = little_32(superblock + 96);
  const uint32_t read_only = little_32(superblock + 100);
  if ((incompatible & ~kExt3Incompatible) || (read_only & ~kExt3ReadOnly)) return "ext4";
  return compatible & kExtHasJournal ? "ext3" : "ext2";
}

}  // namespace

std::string other_file_system(const BlockSource& volume) {
  uint8_t start[kExtSuperblock + 104] = {};
  const auto count = static_cast<std::size_t>(std::min<uint64_t>(volume.size(), sizeof start));
  if (volume.read(0, start, count) != BlockRead::kDone) return "";
  if (std::memcmp(start + 3, "EXFAT   ", 8) == 0) return "exFAT";
  if (std::memcmp(start + 3, "NTFS    ", 8) == 0) return "NTFS";
  if (const char* ext = ext_kind(start + kExtSuperblock)) return ext;
  return "";
}

}  // namespace pwk
