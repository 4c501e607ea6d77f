// A file of a FAT volume read by its cluster chain: each run of neighbouring clusters in one
// read, the chain followed only as far as the file's size needs, and then checked to end
// without coming back on itself. One thread reads a file at a time; files of the same image
// may be read on several threads at once.
#pragma once

#include <cstdint>

#include "platform/dos/disk/fat/fat_directory.h"
#include "platform/dos/disk/fat/fat_error.h"
#include "platform/dos/disk/fat/fat_table.h"

namespace pwk {

class FatImage;

class FatFile {
 public:
  // The file of `entry` in `image`, which must outlive it.
  FatFile(const FatImage& image, const FatEntry& entry);

  uint32_t size() const { return size_; }
  // Reads until `count` bytes are there or the file ends, as a block read of DOS does: the
  // count read, 0 at the end. 0, with the error in `error`, when the chain breaks where the
  // size still needs clusters, when it comes back on itself (found at the latest when the end
  // is read), or when the image cannot be read.
  uint32_t read(uint8_t* destination, uint32_t count, FatError& error);

 private:
  // Makes `cluster_` the cluster that holds the byte at `position_`.
  FatError locate();
  // The cluster after `cluster_`, which the size still needs.
  FatError follow(uint32_t& next);
  // Follows the chain behind the last cluster the size needs, for a loop.
  FatError check_tail();

  const FatImage& image_;
  uint32_t size_;
  uint32_t first_cluster_;
  uint32_t cluster_bytes_;
  uint64_t position_ = 0;
  uint32_t cluster_ = 0;   // the cluster of the last byte read, or of `position_`
  uint32_t followed_ = 0;  // the cluster after `cluster_` once known, 0 before
  bool started_ = false;
  LoopWatch loop_watch_;
};

}  // namespace pwk
