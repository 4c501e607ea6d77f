// Directories of a disk image listed ahead of the walk by reading threads: each subdirectory the
// walk will enter, entered and listed as the walk would, its files indexed by name for the
// threads that read them, depth first in the order the walk will enter them; at most a bounded
// number of entries listed and not taken. The walk takes a
// listing made ahead in place of its own, the same bytes read the same way; where none is made
// yet, it lists the directory itself and none is made of it any more.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/image/image_queued_directory.h"
#include "platform/dos/dos.h"

namespace pwk {

class ImageListingAhead : public ListingAhead {
 public:
  // The subdirectories that `entered` takes, of those a directory lists, are the ones the walk
  // enters.
  explicit ImageListingAhead(std::function<bool(const DiskEntry&)> entered)
      : entered_(std::move(entered)) {}

  bool list_next(char* room, std::size_t size) override;

  // The walk listed `directory` itself: its subdirectories from entry `first` on are to be
  // listed ahead, the first of them next.
  void queue_below(const std::shared_ptr<const DiskDirectory>& directory, std::size_t first);
  // The subdirectory of entry `index` of `directory` made ahead, into `child`, with the DOS error
  // of entering it (0, or the error, with no child) and the index of its files (none where two
  // have one name); false, and none is made of it any more, where none is made yet.
  bool take(const DiskDirectory& directory, std::size_t index,
            std::shared_ptr<const DiskDirectory>& child, uint16_t& error,
            std::shared_ptr<const DirectoryFiles>& files);

  // The entries that may be listed and not taken, the directories that may wait, and the
  // threads that list: a thread that allocates takes memory of its own from the C library, and
  // few listing threads keep up with the walk.
  static constexpr std::size_t kMostEntries = 4096;
  static constexpr std::size_t kMostWaiting = 4096;
  static constexpr int kMostListingThreads = 4;

 private:
  // A subdirectory: entry `index` of `parent`, which the key's holder keeps alive, so that no
  // other directory has its address meanwhile.
  struct Key {
    const DiskDirectory* parent;
    std::size_t index;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>()(key.parent) ^ (key.index * 0x9E3779B97F4A7C15u);
    }
  };
  struct Waiting {
    std::shared_ptr<const DiskDirectory> parent;
    std::size_t index = 0;
  };
  enum class State { kWaiting, kListing, kDropped };
  struct Made {
    std::shared_ptr<const DiskDirectory> parent;
    std::shared_ptr<const DiskDirectory> child;  // null where it could not be entered
    uint16_t error = 0;
    std::shared_ptr<const DirectoryFiles> files;
  };

  // Under `mutex_`: queues the subdirectories of `directory` from `first` on, the first on top.
  void queue_locked(const std::shared_ptr<const DiskDirectory>& directory, std::size_t first);

  const std::function<bool(const DiskEntry&)> entered_;
  std::mutex mutex_;
  std::vector<Waiting> waiting_;  // the next on top
  // How many wait, as last counted under `mutex_`: a thread that finds none does not take the
  // mutex, which the walk takes at every directory it enters.
  std::atomic<std::size_t> waiting_count_ = 0;
  std::atomic<int> listing_threads_ = 0;
  std::unordered_map<Key, State, KeyHash> pending_;  // waiting or being listed
  std::unordered_map<Key, Made, KeyHash> made_;      // listed, not taken yet
  std::size_t entries_held_ = 0;                     // in `made_`
};

}  // namespace pwk
