// File systems known by their magic numbers: the ext family by its superblock, exFAT and NTFS by
// the name in their boot sectors.
#include "platform/dos/disk/other_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/disk/little_endian.h"

namespace pwk {
namespace {

// The boot sector of exFAT and NTFS names its file system where FAT's names its maker.
constexpr int kSystemName = 3;  // 8 bytes
constexpr int kSystemNameBytes = 8;

// The superblock of ext2, ext3 and ext4, 1024 bytes into the volume, and its fields.
namespace ext {
constexpr std::size_t kSuperblock = 1024;
constexpr int kMagic = 56;                 // 16 bits
constexpr int kCompatibleFeatures = 92;    // 32 bits
constexpr int kIncompatibleFeatures = 96;  // 32 bits
constexpr int kReadOnlyFeatures = 100;     // 32 bits
constexpr int kFieldsRead = 104;

constexpr uint32_t kMagicNumber = 0xEF53;
constexpr uint32_t kHasJournal = 0x0004;  // of the compatible features
// The features ext3 knows; a volume with any other is ext4's.
constexpr uint32_t kExt3Incompatible =
    0x0002 | 0x0004 | 0x0010;                                 // file type, recovery, meta groups
constexpr uint32_t kExt3ReadOnly = 0x0001 | 0x0002 | 0x0004;  // sparse groups, large files, B-trees
}  // namespace ext

const char* ext_kind(const uint8_t* superblock) {
  if (little_16(superblock + ext::kMagic) != ext::kMagicNumber) return nullptr;
  const uint32_t compatible = little_32(superblock + ext::kCompatibleFeatures);
  const uint32_t incompatible = little_32(superblock + ext::kIncompatibleFeatures);
  const uint32_t read_only = little_32(superblock + ext::kReadOnlyFeatures);
  if ((incompatible & ~ext::kExt3Incompatible) || (read_only & ~ext::kExt3ReadOnly)) return "ext4";
  return compatible & ext::kHasJournal ? "ext3" : "ext2";
}

}  // namespace

std::string other_file_system(const BlockSource& volume) {
  uint8_t start[ext::kSuperblock + ext::kFieldsRead] = {};
  const auto count = static_cast<std::size_t>(std::min<uint64_t>(volume.size(), sizeof start));
  if (volume.read(0, start, count) != BlockRead::kDone) return "";
  if (std::memcmp(start + kSystemName, "EXFAT   ", kSystemNameBytes) == 0) return "exFAT";
  if (std::memcmp(start + kSystemName, "NTFS    ", kSystemNameBytes) == 0) return "NTFS";
  if (const char* kind = ext_kind(start + ext::kSuperblock)) return kind;
  return "";
}

}  // namespace pwk
