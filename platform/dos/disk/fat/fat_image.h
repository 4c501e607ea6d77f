// A FAT volume in a disk image, for a drive to search as DOS would: its directories listed in
// their order on disk, its files read by their cluster chains, its disk figures from the FAT.
// The image is opened for reading only and never written; every damage it holds is an error
// (fat_error.h), never a hang or a read outside the volume. Once open, every operation may be
// called from several threads at once: they share only the volume's bytes, a block source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/fat/fat_boot_sector.h"
#include "platform/dos/disk/fat/fat_directory.h"
#include "platform/dos/disk/fat/fat_error.h"
#include "platform/dos/disk/fat/fat_table.h"
#include "platform/dos/disk/fat/fat_volume.h"

namespace pwk {

// A directory of the volume, and the way to it from the root.
struct FatDirectory {
  bool root = true;
  uint32_t cluster = 0;  // its first cluster; 0 for the fixed root directory of FAT12 and FAT16
  std::vector<uint32_t> above;  // the clusters of the directories above it, the root's included
};

class FatImage {
 public:
  // The volume `volume`, which find_fat_volume found.
  explicit FatImage(FatVolume volume);
  FatImage(const FatImage&) = delete;
  FatImage& operator=(const FatImage&) = delete;

  const FatLayout& layout() const { return volume_.layout; }
  // The partition the volume is (0 when the image has no partition table), and where it begins.
  int partition() const { return volume_.partition; }
  uint64_t volume_start() const { return volume_.first_byte; }

  // Data clusters times the cluster size.
  int64_t disk_size() const;
  // Free clusters times the cluster size: FAT32's FSInfo count when it is valid and no more
  // than the volume's clusters, or else counted in the FAT; -1 when the FAT cannot be read.
  int64_t disk_free() const;

  FatDirectory root() const;
  // The subdirectory that `entry` (an entry of `parent` with the directory bit) stands for:
  // kDirectoryCycle when its cluster is one of the directories' on the way to it, the chain
  // error of its first cluster, or kDirectoryCrossLinked when the entry shares its cluster with
  // an earlier one.
  FatError enter(const FatDirectory& parent, const FatEntry& entry, FatDirectory& child) const;
  // The entries of `directory` in their order, up to its end mark, the volume label, "." and
  // ".." among them wherever they stand. On an error `entries` holds those met before it, as DOS
  // would have delivered them; a subdirectory without a "." entry that names its own cluster
  // (a file's cluster holds none) is kDirectoryCrossLinked, with no entries.
  FatError list(const FatDirectory& directory, std::vector<FatEntry>& entries) const;

  // Reads `count` bytes into the run of clusters that begins at `cluster` (a data cluster),
  // from `offset` bytes into it.
  FatError read_clusters(uint32_t cluster, uint64_t offset, uint8_t* destination,
                         std::size_t count) const;
  const FatTable& table() const { return table_; }

 private:
  FatVolume volume_;
  FatTable table_;
};

// Opens the disk image that the drive mapping `mapping` names (image_mapping): the partition
// of its "@N", or else the image itself, or its first FAT partition. Null, with the reason in
// `reason` (a clause such as "its boot sector gives 0 bytes per sector"), when it cannot be
// opened or holds no FAT volume there.
std::unique_ptr<FatImage> open_fat_image(const std::string& mapping, std::string& reason);

// As open_fat_image, for the image `disk`, with the partition number `partition` or 0.
std::unique_ptr<FatImage> open_fat_image_on(std::shared_ptr<const BlockSource> disk, int partition,
                                            std::string& reason);

}  // namespace pwk
