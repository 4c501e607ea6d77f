// What a disk image file, or a partition of one, holds, told by its content alone and never by
// its name: the kinds a drive reads (a FAT volume, a disk with an MBR, a CD image, the disk
// inside an emulator's or a virtual machine's container), and the kinds it cannot read, each
// named, so that a refusal can say what the file is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos/disk/block_source.h"

namespace pwk {

enum class DiskContent : uint8_t {
  kUnknown,
  // What a drive reads.
  kFatVolume,        // a FAT boot sector with a parameter block, or a floppy of DOS 1 to 3
  kPartitionedDisk,  // a master boot record with a partition table
  kIso9660,          // a CD image; also a hybrid one that begins with an MBR
  kVhdFixed,         // the raw disk, then a VHD footer
  kVhdDynamic,       // the VHD footer's copy, a block allocation table, the footer at the end
  kVhdDifferencing,  // a dynamic VHD over a parent disk
  kVhdx,
  kVmdkSparse,      // a hosted sparse extent (monolithic, split, or stream-optimized)
  kVmdkDescriptor,  // a VMDK text descriptor naming its extent files
  kQcow,            // qcow, version 1
  kQcow2,           // qcow2, versions 2 and 3
  // What no drive reads.
  kVmdkCowd,  // the sparse extent of the older server products
  kVdi,
  kQed,
  kDmg,
  kExfat,
  kNtfs,
  kExt2,
  kExt3,
  kExt4,
  kBtrfs,
  kXfs,
  kHfsPlus,
  kSquashfs,
  kLuks,
  kUdf,
  kRawCd,  // a CD image of raw 2,352-byte sectors
  kGpt,
  kGzip,
  kBzip2,
  kXz,
  kZstd,
  kZip,
  kSevenZip,
  kRar,
  kTar,
};

// What identifying a source reads: its first kHeadBytes (or all of it when it is shorter) and
// its last kTailBytes.
constexpr std::size_t kHeadBytes = 68 * 1024;
constexpr std::size_t kTailBytes = 512;

// What the source holds, from `head`, its first bytes, `tail`, its last ones (they may overlap
// `head`), and its size in bytes.
DiskContent identify_disk_content(std::span<const uint8_t> head, std::span<const uint8_t> tail,
                                  uint64_t size);

// The same, reading what it needs from `source`; kUnknown when it cannot be read.
DiskContent identify_disk_content(const BlockSource& source);

// Whether a drive reads it: a volume, a partitioned disk, a CD image or a container.
bool is_readable(DiskContent content);
// Whether it is the container of an emulator or a virtual machine, whose disk the container
// readers give.
bool is_container(DiskContent content);

// Its name, as a refusal says it: "an ext4 volume", "a VDI disk image", "gzip-compressed data".
const char* describe(DiskContent content);

}  // namespace pwk
