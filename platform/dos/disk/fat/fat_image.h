// A FAT volume in a disk image, for a drive to search as DOS would: its directories listed in
// their order on disk, its files read by their cluster chains, its disk figures from the FAT.
// The image is opened for reading only and never written; every damage it holds is an error
// (fat_error.h), never a hang or a read outside the volume. Once open, every operation may be
// called from several threads at once: they share only the volume's bytes, a block source.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/fat/fat_boot_sector.h"
#include "platform/dos/disk/fat/fat_directory.h"
#include "platform/dos/disk/fat/fat_error.h"
#include "platform/dos/disk/fat/fat_table.h"
#include "platform/dos/disk/fat/fat_volume.h"

namespace pwk {

// The directories one walk of the volume has entered, from its root down, each with the
// directory it was entered from. A sound FAT has one path to each directory, so an entry that
// leads to a directory entered from another one (a directory above it, or one that two
// directories list, as where a damaged FAT's sibling directories list the same children level
// after level) is not entered: a walk enters each directory from one directory at most, however
// the volume is damaged, and so lists it once. Several threads may enter directories of one walk
// at once.
class FatWalk {
 public:
  // Whether the directory of `cluster` may be entered from the directory of `parent`: it was
  // never entered in this walk, or only from `parent`.
  bool enter(uint32_t cluster, uint32_t parent);

 private:
  std::mutex mutex_;
  std::unordered_map<uint32_t, uint32_t> parent_of_;
};

// A directory of the volume, and the walk it was reached in.
struct FatDirectory {
  bool root = true;
  uint32_t cluster = 0;  // its first cluster; 0 for the fixed root directory of FAT12 and FAT16
  std::shared_ptr<FatWalk> walk;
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

  // The root directory, where a walk of the volume begins: each call begins another.
  FatDirectory root() const;
  // The subdirectory that `entry` (an entry of `parent` with the directory bit) stands for, in
  // the walk of `parent`: kDirectoryCycle when its cluster is the root's or the parent's, the
  // chain error of its first cluster, or kDirectoryCrossLinked when the entry shares its cluster
  // with an earlier one of the parent or the walk entered its directory from another one.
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
  // The root directory's first cluster; 0 for the fixed root directory of FAT12 and FAT16.
  uint32_t root_cluster() const;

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
