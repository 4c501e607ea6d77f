// Reading a file of a FAT volume by its cluster chain, in runs of neighbouring clusters.
#include "platform/dos/disk/fat/fat_file.h"

#include <algorithm>
#include <utility>

#include "platform/dos/disk/fat/fat_image.h"

namespace pwk {

FatFile::FatFile(const FatImage& image, const FatEntry& entry)
    : image_(image),
      size_(static_cast<uint32_t>(entry.size)),
      first_cluster_(entry.first_cluster),
      cluster_bytes_(image.layout().cluster_bytes),
      loop_watch_(entry.first_cluster) {}

// Writes `next` only on success, after `cluster_` has been read, so locate can pass `cluster_`
// itself. An end mark is an error here because it is called only while bytes are still wanted.
FatError FatFile::follow(uint32_t& next) {
  FatLink link;
  if (const FatError error = image_.table().link(cluster_, link); error != FatError::kNone) {
    return error;
  }
  if (link.kind == FatLink::kEnd) return FatError::kChainShort;
  if (link.kind != FatLink::kNext) return chain_error(link.kind);
  if (loop_watch_.returns_to(link.cluster)) return FatError::kChainLoop;
  next = link.cluster;
  return FatError::kNone;
}

FatError FatFile::locate() {
  if (!started_) {
    const FatLink first = image_.table().classify(first_cluster_);
    // A first cluster that is free or an end mark means there is no chain at all, which for a file
    // with bytes to read is a chain too short.
    if (first.kind == FatLink::kFree || first.kind == FatLink::kEnd) return FatError::kChainShort;
    if (first.kind != FatLink::kNext) return chain_error(first.kind);
    cluster_ = first_cluster_;
    started_ = true;
    return FatError::kNone;
  }
  // Inside a cluster `cluster_` is still right; at a boundary it is the cluster just used up, and
  // the next must be found.
  if (position_ % cluster_bytes_ != 0) return FatError::kNone;
  // read has already followed this link when it ended a run; following it again would show the
  // loop watch the same cluster twice.
  if (followed_ != 0) {
    cluster_ = std::exchange(followed_, 0);
    return FatError::kNone;
  }
  return follow(cluster_);
}

FatError FatFile::check_tail() {
  // Only a loop counts here: what else the chain holds past the size DOS never reads.
  for (;;) {
    FatLink link;
    // A link that cannot be read ends the check without an error, since the file's bytes are all
    // there.
    if (image_.table().link(cluster_, link) != FatError::kNone || link.kind != FatLink::kNext) {
      return FatError::kNone;
    }
    if (loop_watch_.returns_to(link.cluster)) return FatError::kChainLoop;
    cluster_ = link.cluster;
  }
}

uint32_t FatFile::read(uint8_t* destination, uint32_t count, FatError& error) {
  error = FatError::kNone;
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - position_));
  uint32_t done = 0;
  while (done < wanted) {
    if ((error = locate()) != FatError::kNone) return 0;
    // A run from the byte at `position_` over the clusters that follow their neighbour.
    const uint32_t run_first = cluster_;
    const uint64_t offset = position_ % cluster_bytes_;
    uint32_t run =
        static_cast<uint32_t>(std::min<uint64_t>(cluster_bytes_ - offset, wanted - done));
    // With clusters of 2,048 bytes and the chain 5, 6, 9, a read of 5,000 bytes from the start
    // grows the run to 4,096 over 5 and 6. Cluster 9 is no neighbour, so it is kept in `followed_`
    // and the run is read; the next round takes 9 and reads the last 904 bytes.
    while (done + run < wanted) {
      uint32_t next = 0;
      if ((error = follow(next)) != FatError::kNone) return 0;
      if (next != cluster_ + 1) {
        followed_ = next;
        break;
      }
      cluster_ = next;
      run += std::min(cluster_bytes_, wanted - done - run);
    }
    if ((error = image_.read_clusters(run_first, offset, destination + done, run)) !=
        FatError::kNone) {
      return 0;
    }
    done += run;
    position_ += run;
  }
  // Runs once, in the read that reaches the end, as later reads have nothing wanted. An empty file
  // never gets here, so `cluster_` is set.
  if (done > 0 && position_ == size_ && (error = check_tail()) != FatError::kNone) return 0;
  return done;
}

}  // namespace pwk
