// Directories of a host search listed ahead of the walk by reading threads: each opened at its
// path beneath the search's anchor, as the walk opens it, listed and sorted as the walk lists
// it, depth first in the order the walk will enter them; at most a bounded number of names
// listed and not taken. The walk takes a listing only for the directory it has open at that
// path, the same device and inode; else it lists the directory itself.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/folder/host_dir.h"
#include "platform/dos/folder/host_listing.h"
#include "platform/dos/folder/pseudo_mounts.h"

namespace pwk {

class HostListingAhead : public ListingAhead {
 public:
  // Beneath `base`, a copy of the descriptor of `anchor`, made before the reading threads
  // start; no directory named as a pseudo file system's mount point is listed ahead.
  HostListingAhead(const HostDir& anchor, std::shared_ptr<const DescriptorCopy> base,
                   PseudoMounts mounts)
      : anchor_(&anchor), base_(std::move(base)), mounts_(std::move(mounts)) {}

  bool list_next(char* room, std::size_t size) override;

  // Whether the directories' paths start at `anchor`.
  bool starts_at(const HostDir& anchor) const { return &anchor == anchor_; }
  // The walk listed the directory at `relative` itself: its directories, from `first` on in
  // `listing`, are to be listed ahead, the first of them next.
  void queue_below(const std::string& relative, const Listing& listing, std::size_t first);
  // The listing made ahead of the directory at `relative`, appended to `into`, when there is
  // one and it is of the directory with `device` and `inode`; else false, and none is made of
  // that path any more.
  bool take(const std::string& relative, dev_t device, ino_t inode, Listing& into);

  // The names that may be listed and not taken, and the directories that may wait.
  static constexpr std::size_t kMostNames = 65536;
  static constexpr std::size_t kMostWaiting = 4096;

 private:
  enum class State { kWaiting, kListing, kDropped };
  struct Made {
    dev_t device;
    ino_t inode;
    Listing listing;
  };

  // Under `mutex_`: queues the directories of `listing` below `relative`, the first on top.
  void queue_locked(const std::string& relative, const Listing& listing, std::size_t first);
  bool still_at(const std::string& relative, const struct stat& listed) const;

  const HostDir* const anchor_;  // only compared: a thread may outlive it
  const std::shared_ptr<const DescriptorCopy> base_;
  const PseudoMounts mounts_;
  std::mutex mutex_;
  std::vector<std::string> waiting_;                // the next on top
  std::unordered_map<std::string, State> pending_;  // waiting or being listed
  std::unordered_map<std::string, Made> made_;      // listed, not taken yet
  std::size_t names_held_ = 0;                      // in `made_`
};

}  // namespace pwk
