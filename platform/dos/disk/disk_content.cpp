// Telling a disk image's content by the magic numbers of its formats: containers first (a fixed
// VHD is a raw disk with a footer), then compressed data and archives, CD images, file systems,
// and last the boot sector of a FAT volume or of a partitioned disk.
#include "platform/dos/disk/disk_content.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace pwk {
namespace {

using namespace std::string_view_literals;
using Bytes = std::span<const uint8_t>;

// Whether `bytes` hold `magic` at `offset`.
bool holds(Bytes bytes, std::size_t offset, std::string_view magic) {
  return offset <= bytes.size() && magic.size() <= bytes.size() - offset &&
         std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

// The unsigned number of `count` bytes at `offset`, least or most significant byte first; 0
// where `bytes` end before it.
uint64_t number_at(Bytes bytes, std::size_t offset, int count, bool big_endian) {
  if (offset > bytes.size() || static_cast<std::size_t>(count) > bytes.size() - offset) return 0;
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    const int k = big_endian ? i : count - 1 - i;
    value = value << 8 | bytes[offset + k];
  }
  return value;
}
uint64_t little(Bytes bytes, std::size_t offset, int count) {
  return number_at(bytes, offset, count, false);
}
uint64_t big(Bytes bytes, std::size_t offset, int count) {
  return number_at(bytes, offset, count, true);
}

constexpr std::size_t kVhdFooterBytes = 512;

// A VHD footer of `length` bytes at `offset` of `bytes` whose checksum holds: its disk type (2
// fixed, 3 dynamic, 4 differencing), or 0.
uint32_t vhd_footer_type(Bytes bytes, std::size_t offset, std::size_t length) {
  if (!holds(bytes, offset, "conectix") || bytes.size() - offset < length) return 0;
  // The one's complement of the sum of the footer's bytes but its checksum.
  uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (i < 64 || i >= 68) sum += bytes[offset + i];
  }
  if (static_cast<uint32_t>(~sum) != big(bytes, offset + 64, 4)) return 0;
  const auto type = static_cast<uint32_t>(big(bytes, offset + 60, 4));
  return type >= 2 && type <= 4 ? type : 0;
}

DiskContent vhd_kind(uint32_t type) {
  return type == 2   ? DiskContent::kVhdFixed
         : type == 3 ? DiskContent::kVhdDynamic
                     : DiskContent::kVhdDifferencing;
}

DiskContent container_at_start(Bytes head) {
  if (holds(head, 0, "QFI\xfb")) {
    const uint64_t version = big(head, 4, 4);
    if (version == 1) return DiskContent::kQcow;
    if (version == 2 || version == 3) return DiskContent::kQcow2;
  }
  if (holds(head, 0, "KDMV") && little(head, 4, 4) >= 1 && little(head, 4, 4) <= 3) {
    return DiskContent::kVmdkSparse;
  }
  if (holds(head, 0, "# Disk DescriptorFile")) return DiskContent::kVmdkDescriptor;
  if (holds(head, 0, "COWD")) return DiskContent::kVmdkCowd;
  if (const uint32_t type = vhd_footer_type(head, 0, kVhdFooterBytes); type == 3 || type == 4)
    return vhd_kind(type);
  if (holds(head, 0, "vhdxfile")) return DiskContent::kVhdx;
  if (holds(head, 0, "<<< ") && little(head, 64, 4) == 0xBEDA107F) return DiskContent::kVdi;
  if (holds(head, 0, "QED\0"sv)) return DiskContent::kQed;
  return DiskContent::kUnknown;
}

DiskContent packed_data(Bytes head) {
  if (holds(head, 0, "\x1f\x8b")) return DiskContent::kGzip;
  if (holds(head, 0, "BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9') {
    return DiskContent::kBzip2;
  }
  if (holds(head, 0, "\xfd\x37zXZ\0"sv)) return DiskContent::kXz;
  if (holds(head, 0, "\x28\xb5\x2f\xfd")) return DiskContent::kZstd;
  if (holds(head, 0, "PK\x03\x04")) return DiskContent::kZip;
  if (holds(head, 0, "7z\xbc\xaf\x27\x1c")) return DiskContent::kSevenZip;
  if (holds(head, 0, "Rar!\x1a\x07")) return DiskContent::kRar;
  if (holds(head, 257, "ustar")) return DiskContent::kTar;
  return DiskContent::kUnknown;
}

// The volume descriptors of a CD begin at 32 KiB, in sectors of 2,048 bytes: a type byte,
// "CD001" (or a UDF structure's name) and version 1.
DiskContent cd_image(Bytes head) {
  constexpr std::size_t kDescriptors = 32768;
  if (holds(head, kDescriptors + 1, "CD001") && number_at(head, kDescriptors + 6, 1, false) == 1) {
    return DiskContent::kIso9660;
  }
  for (std::size_t at = kDescriptors; at < kDescriptors + 3 * 2048; at += 2048) {
    if (holds(head, at + 1, "BEA01") || holds(head, at + 1, "NSR02") ||
        holds(head, at + 1, "NSR03")) {
      return DiskContent::kUdf;
    }
  }
  // Raw sectors: 12 bytes of sync, 4 of header (and 8 of subheader in mode 2), then the data.
  if (holds(head, 0, "\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00"sv)) {
    const std::size_t sector16 = 16 * 2352;
    if (holds(head, sector16 + 16 + 1, "CD001") || holds(head, sector16 + 24 + 1, "CD001")) {
      return DiskContent::kRawCd;
    }
  }
  return DiskContent::kUnknown;
}

bool is_power_of_two(uint64_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

// A boot sector whose parameter block could describe a FAT volume: the FAT reader checks the
// rest.
bool has_fat_parameter_block(Bytes head) {
  const bool jump =
      (head.size() > 2 && head[0] == 0xEB && head[2] == 0x90) || (!head.empty() && head[0] == 0xE9);
  const uint64_t sector = little(head, 11, 2);
  const uint64_t cluster = little(head, 13, 1);
  const uint64_t fats = little(head, 16, 1);
  return jump && is_power_of_two(sector) && sector >= 512 && sector <= 4096 &&
         is_power_of_two(cluster) && little(head, 14, 2) >= 1 && fats >= 1 && fats <= 4;
}

// A floppy of DOS 1 to 3 without parameter block: its FAT, after one boot sector, begins with
// the media byte and two bytes FF.
bool is_early_floppy(Bytes head, uint64_t size) {
  return size <= 2949120 && little(head, 512, 1) >= 0xF8 && little(head, 513, 2) == 0xFFFF;
}

// The ext family by the features of its superblock, 1024 bytes into the volume.
DiskContent ext_kind(Bytes head) {
  constexpr std::size_t kSuper = 1024;
  const uint64_t compatible = little(head, kSuper + 0x5C, 4);
  const uint64_t incompatible = little(head, kSuper + 0x60, 4);
  const uint64_t read_only = little(head, kSuper + 0x64, 4);
  constexpr uint64_t kHasJournal = 0x0004;  // of the compatible features
  // The features ext3 knows: file types, recovery, meta groups; sparse groups, large files,
  // directory trees. A volume with any other is ext4's.
  constexpr uint64_t kExt3Incompatible = 0x0002 | 0x0004 | 0x0010;
  constexpr uint64_t kExt3ReadOnly = 0x0001 | 0x0002 | 0x0004;
  if ((incompatible & ~kExt3Incompatible) != 0 || (read_only & ~kExt3ReadOnly) != 0) {
    return DiskContent::kExt4;
  }
  return (compatible & kHasJournal) != 0 ? DiskContent::kExt3 : DiskContent::kExt2;
}

DiskContent file_system(Bytes head, uint64_t size) {
  if (holds(head, 3, "NTFS    ")) return DiskContent::kNtfs;
  if (holds(head, 3, "EXFAT   ")) return DiskContent::kExfat;
  if (has_fat_parameter_block(head)) return DiskContent::kFatVolume;
  if (little(head, 1024 + 56, 2) == 0xEF53) return ext_kind(head);
  if (holds(head, 65536 + 64, "_BHRfS_M")) return DiskContent::kBtrfs;
  if (holds(head, 0, "XFSB")) return DiskContent::kXfs;
  if ((holds(head, 1024, "H+") && big(head, 1026, 2) == 4) ||
      (holds(head, 1024, "HX") && big(head, 1026, 2) == 5)) {
    return DiskContent::kHfsPlus;
  }
  if (holds(head, 0, "hsqs")) return DiskContent::kSquashfs;
  if (holds(head, 0, "LUKS\xba\xbe")) return DiskContent::kLuks;
  if (is_early_floppy(head, size)) return DiskContent::kFatVolume;
  return DiskContent::kUnknown;
}

// A master boot record: the signature, and four slots each empty or marked active or not.
bool is_partition_table(Bytes head) {
  if (little(head, 510, 2) != 0xAA55) return false;
  bool any = false;
  for (std::size_t slot = 446; slot < 510; slot += 16) {
    const uint64_t status = head[slot];
    if (status != 0x00 && status != 0x80) return false;
    any = any || head[slot + 4] != 0;
  }
  return any;
}

}  // namespace

DiskContent identify_disk_content(Bytes head, Bytes tail, uint64_t size) {
  if (DiskContent found = container_at_start(head); found != DiskContent::kUnknown) return found;
  // The footer of a fixed VHD is its last 512 bytes (511 in some tools' images).
  for (std::size_t footer : {kVhdFooterBytes, kVhdFooterBytes - 1}) {
    if (tail.size() >= footer) {
      if (const uint32_t type = vhd_footer_type(tail, tail.size() - footer, footer); type != 0) {
        return vhd_kind(type);
      }
    }
  }
  if (tail.size() >= 512 && holds(tail, tail.size() - 512, "koly")) return DiskContent::kDmg;
  if (DiskContent found = packed_data(head); found != DiskContent::kUnknown) return found;
  if (DiskContent found = cd_image(head); found != DiskContent::kUnknown) return found;
  if (DiskContent found = file_system(head, size); found != DiskContent::kUnknown) return found;
  if (holds(head, 512, "EFI PART") || holds(head, 4096, "EFI PART")) return DiskContent::kGpt;
  if (is_partition_table(head)) return DiskContent::kPartitionedDisk;
  return DiskContent::kUnknown;
}

DiskContent identify_disk_content(const BlockSource& source) {
  const uint64_t size = source.size();
  std::vector<uint8_t> head(std::min<uint64_t>(size, kHeadBytes));
  std::vector<uint8_t> tail(std::min<uint64_t>(size, kTailBytes));
  if (source.read(0, head.data(), head.size()) != BlockRead::kDone ||
      source.read(size - tail.size(), tail.data(), tail.size()) != BlockRead::kDone) {
    return DiskContent::kUnknown;
  }
  return identify_disk_content(head, tail, size);
}

bool is_readable(DiskContent content) {
  return content == DiskContent::kFatVolume || content == DiskContent::kPartitionedDisk ||
         content == DiskContent::kIso9660 || is_container(content);
}

bool is_container(DiskContent content) {
  switch (content) {
    case DiskContent::kVhdFixed:
    case DiskContent::kVhdDynamic:
    case DiskContent::kVhdDifferencing:
    case DiskContent::kVhdx:
    case DiskContent::kVmdkSparse:
    case DiskContent::kVmdkDescriptor:
    case DiskContent::kQcow:
    case DiskContent::kQcow2:
      return true;
    default:
      return false;
  }
}

const char* describe(DiskContent content) {
  switch (content) {
    case DiskContent::kUnknown:
      return "no disk or volume that pwk knows";
    case DiskContent::kFatVolume:
      return "a FAT volume";
    case DiskContent::kPartitionedDisk:
      return "a partitioned disk";
    case DiskContent::kIso9660:
      return "an ISO 9660 CD image";
    case DiskContent::kVhdFixed:
      return "a fixed VHD disk image";
    case DiskContent::kVhdDynamic:
      return "a dynamic VHD disk image";
    case DiskContent::kVhdDifferencing:
      return "a differencing VHD disk image";
    case DiskContent::kVhdx:
      return "a VHDX disk image";
    case DiskContent::kVmdkSparse:
      return "a sparse VMDK disk image";
    case DiskContent::kVmdkDescriptor:
      return "a VMDK disk descriptor";
    case DiskContent::kQcow:
      return "a qcow disk image";
    case DiskContent::kQcow2:
      return "a qcow2 disk image";
    case DiskContent::kVmdkCowd:
      return "a COWD sparse VMDK extent";
    case DiskContent::kVdi:
      return "a VDI disk image";
    case DiskContent::kQed:
      return "a QED disk image";
    case DiskContent::kDmg:
      return "a DMG disk image";
    case DiskContent::kExfat:
      return "an exFAT volume";
    case DiskContent::kNtfs:
      return "an NTFS volume";
    case DiskContent::kExt2:
      return "an ext2 volume";
    case DiskContent::kExt3:
      return "an ext3 volume";
    case DiskContent::kExt4:
      return "an ext4 volume";
    case DiskContent::kBtrfs:
      return "a Btrfs volume";
    case DiskContent::kXfs:
      return "an XFS volume";
    case DiskContent::kHfsPlus:
      return "an HFS+ volume";
    case DiskContent::kSquashfs:
      return "a SquashFS image";
    case DiskContent::kLuks:
      return "a LUKS encrypted volume";
    case DiskContent::kUdf:
      return "a UDF volume";
    case DiskContent::kRawCd:
      return "a CD image of raw 2,352-byte sectors";
    case DiskContent::kGpt:
      return "a disk with a GPT partition table";
    case DiskContent::kGzip:
      return "gzip-compressed data";
    case DiskContent::kBzip2:
      return "bzip2-compressed data";
    case DiskContent::kXz:
      return "xz-compressed data";
    case DiskContent::kZstd:
      return "zstd-compressed data";
    case DiskContent::kZip:
      return "a zip archive";
    case DiskContent::kSevenZip:
      return "a 7z archive";
    case DiskContent::kRar:
      return "a RAR archive";
    case DiskContent::kTar:
      return "a tar archive";
  }
  return "no disk or volume that pwk knows";
}

}  // namespace pwk
