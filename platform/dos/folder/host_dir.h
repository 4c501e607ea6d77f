// The directories of a host search: each below its drive's root, opened at its path beneath the
// root and left when it is found elsewhere, and the cache that keeps a bounded number of them
// holding a descriptor, however deep the search goes.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/beneath_open.h"
#include "platform/shared/coarse_clock.h"

namespace pwk {

// How a directory of the search is opened: for its listing, never through a link.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

class OpenDirectories;

// A descriptor of its own, closed when the last holder lets it go.
struct DescriptorCopy {
  explicit DescriptorCopy(int copy) : fd(copy) {}
  ~DescriptorCopy();
  DescriptorCopy(const DescriptorCopy&) = delete;
  DescriptorCopy& operator=(const DescriptorCopy&) = delete;
  const int fd;
};

// The monotonic clock, to the microsecond.
inline int64_t fine_now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// A directory of the search and, through `parent`, those above it up to its drive's root: its
// name in the one above, its identity, and its descriptor while it holds one. A drive's root
// keeps its descriptor for the whole run; any other directory may give its descriptor up and
// take it again, and is then the same directory or none.
//
// A directory has its place: its path beneath the nearest anchor above it, its drive's root or
// the start of a search whose own path passes through a link. It is opened at its place, and
// so is, when its listing is taken, where the walk found it; it is looked for there again once
// its listing is read, when reading it took long enough for the folder to have moved meanwhile,
// whenever the search goes on with it (another entry, a file opened, a folder entered) and it
// was last found there at an earlier tick of the coarse clock or a folder below it was not found
// at its own place, and it is opened there again after it gave its descriptor up. A directory
// found elsewhere is lost: its listing ends as a vanished one's does. One whose path beneath its
// anchor is too long to be opened in one go is opened by its name in the directory above it, and
// has no place to be looked for at.
struct HostDir {
  // A directory below `parent`, open at `fd` (or -1 until it is opened).
  HostDir(std::shared_ptr<HostDir> parent, std::string name, Links links, int fd);
  // A drive's root, open at `fd` (or -1 when it cannot be opened), its host path `path`.
  HostDir(std::string path, int fd);
  ~HostDir();
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  // The small fields stand together: a deep tree holds a directory for every level.
  std::shared_ptr<HostDir> parent;  // null at a drive's root
  std::string name;  // the path in `parent`, "/"-separated (at a drive's root: its host path)
  Links links;       // how `name` may be resolved again
  int fd;            // -1 while given up
  const bool drive_root;
  bool lost = false;        // could not be opened again as the same directory, or has moved
  uint16_t lost_error = 0;  // kErrorTooManyOpenFiles when it was lost for want of descriptors
  bool anchor;              // the paths of the directories below it start here
  bool identified = false;  // `device` and `inode` are known
  OpenDirectories* counted_by = nullptr;  // while it holds a descriptor that counts
  uint64_t last_use = 0;
  // The length of its path below its anchor, or kUnanchored when that is too long to open.
  std::size_t anchored_length;
  int64_t placed_ms = 0;  // when it was last found at its path beneath its anchor
  static constexpr std::size_t kUnanchored = static_cast<std::size_t>(-1);

  // Closes the descriptor (never a drive root's). A directory that is to take it again later
  // is identified first.
  void close_descriptor();
  // Learns the device and inode from the descriptor, once; false when that fails.
  bool identify();
  // The nearest anchor at or above it, and its path below that anchor ("" for the anchor
  // itself); only for a directory that is not kUnanchored.
  HostDir& anchor_of(std::string* path);
  // Opens its path beneath its anchor, no link followed, with `flags`; -1 and errno on failure.
  // `path` is where the path is written.
  int open_anchored(int flags, std::string& path);
  // Whether it is where it was found. It is looked for again when it was last found there
  // kPlaceCheckMs or more before `now_ms`; found there, so are the directories above it; found
  // elsewhere or not at all, it is lost.
  bool in_place(int64_t now_ms) {
    return now_ms - placed_ms < kPlaceCheckMs ? !lost : still_in_place(now_ms);
  }
  // The same, looked for at its place now, whatever the time.
  bool still_in_place(int64_t now_ms) {
    if (lost) return false;
    return anchor || anchored_length == kUnanchored || found_in_place(now_ms);
  }
  // Whether it was where it was found when its listing, begun with its opening at `opened_us` on
  // the fine clock, was read: a folder moved out of the drive while it was listed may have given
  // names made outside it. A listing read within kListingTrustedUs of the opening is taken as
  // read where the folder was opened; after one that took longer, the folder is looked for at
  // its place. One moved out and back again by then cannot be told from one that stayed.
  bool listed_in_place(int64_t opened_us) {
    return fine_now_us() - opened_us < kListingTrustedUs ? !lost : still_in_place(coarse_now_ms());
  }
  // Far longer than a listing of one read takes, unless the process is held up; much shorter
  // than a folder takes to be moved out of the drive and something made in it.
  static constexpr int64_t kListingTrustedUs = 50;
  // Looks for it at its place, as in_place does when the time has come; false, and lost, when
  // it is not there. The directory above a lost one is looked for as soon as the search goes on
  // with it.
  bool found_in_place(int64_t now_ms);
  // A folder below it was not found at its path, and may have left with it: it is looked for at
  // its place as soon as the search goes on with it.
  void doubt_place(int64_t now_ms) { placed_ms = now_ms - kPlaceCheckMs; }
  // How long a directory the search goes on with is taken to be where it was last found: less
  // than a tick of the coarse clock, so that it is looked for again at every tick.
  static constexpr int64_t kPlaceCheckMs = 1;
  // Makes, once, the copy of the descriptor that the files queued for reading threads are
  // opened beneath (of an anchor); false when there is none.
  bool reading_copy();
  std::shared_ptr<const DescriptorCopy> reading_base;
  dev_t device = 0;
  ino_t inode = 0;
};

// The directories below a search's start that hold a descriptor: at most `limit`; beyond that,
// the one used longest ago gives its descriptor up, and takes it again when it is needed.
class OpenDirectories {
 public:
  explicit OpenDirectories(std::size_t limit) : limit_(limit) {}
  // The descriptor of `dir`, taken again when it was given up; -1 when it cannot be had.
  int fd_of(HostDir& dir);
  // Counts `dir`, which has just opened its descriptor.
  void opened(HostDir& dir);
  // Stops counting `dir`, which is giving its descriptor up.
  void forget(HostDir& dir);
  // Takes `dir`'s descriptor again from the directory inside it that is open at `child_fd`,
  // when ".." there is still `dir`.
  void reopen_from_child(HostDir& dir, int child_fd);
  std::size_t count() const { return held_.size(); }

 private:
  void reopen(HostDir& dir);
  std::size_t limit_;
  uint64_t clock_ = 0;
  std::vector<HostDir*> held_;
};

// Makes `start`, the directory a search starts in (below its drive's root), the anchor of the
// directories below it when its own path from the root passes through a link; else they are
// opened beneath the root, and the start itself is looked for there as they are.
void anchor_search_start(HostDir& start);

}  // namespace pwk
