// The file allocation table of a volume: the link each cluster holds. It is read in pieces of
// 4,096 entries, of which each thread keeps the few it used last for itself, so that memory
// stays small whatever the FAT's size and reading threads share nothing but the volume's bytes.
#pragma once

#include <cstdint>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/fat/fat_boot_sector.h"
#include "platform/dos/disk/fat/fat_error.h"

namespace pwk {

// What a FAT entry, or a directory entry's first cluster, stands for.
struct FatLink {
  enum Kind : uint8_t { kNext, kEnd, kFree, kReserved, kOutOfRange };
  Kind kind;
  uint32_t cluster;  // kNext: the cluster that follows
};

// The chain error of a link that leads nowhere a chain may go; kNone for kNext and kEnd.
FatError chain_error(FatLink::Kind kind);

class FatTable {
 public:
  // The FAT that `layout` places in `volume`, which must outlive the table.
  FatTable(const BlockSource& volume, const FatLayout& layout);

  // What the FAT holds for `cluster`: kNone and the link, or the error that kept the FAT from
  // being read, or kChainOutOfRange for a cluster the volume does not have (only data clusters,
  // 2 to the last, have a link).
  FatError link(uint32_t cluster, FatLink& link) const;
  // The same read from the FAT on its own and kept nowhere, as link does in a thread that cannot
  // have room for pieces.
  FatError link_alone(uint32_t cluster, FatLink& link) const;
  // What the cluster number `value` stands for.
  FatLink classify(uint32_t value) const;
  // The number of clusters marked free.
  FatError count_free(uint32_t& free) const;

 private:
  bool is_data_cluster(uint32_t cluster) const { return cluster >= 2 && cluster <= last_cluster_; }
  FatError load_piece(uint32_t piece, uint8_t* bytes) const;
  uint32_t entry(const uint8_t* piece_bytes, uint32_t index) const;

  const BlockSource& volume_;
  uint64_t fat_start_;
  uint64_t fat_bytes_;
  FatType type_;
  uint32_t last_cluster_;
  uint32_t piece_bytes_;
  uint64_t id_;  // tells this table's pieces from another's in a thread's keeping
};

// Watches a chain for a return to a cluster it held (Brent's method): no memory beyond a few
// numbers, and a loop found within a few times the length of the chain up to it.
class LoopWatch {
 public:
  explicit LoopWatch(uint32_t first) : tortoise_(first) {}
  // `cluster` follows in the chain: true when the chain has come back to a cluster it held.
  bool returns_to(uint32_t cluster) {
    if (cluster == tortoise_) return true;
    if (++steps_ == power_) {
      tortoise_ = cluster;
      power_ *= 2;
      steps_ = 0;
    }
    return false;
  }

 private:
  uint32_t tortoise_;
  uint64_t power_ = 1;
  uint64_t steps_ = 0;
};

}  // namespace pwk
