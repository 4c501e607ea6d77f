// The directory search over host directories: each directory listed once in byte order, DOS
// attributes taken from the listing, the status fetched only for the bits that need it, and its
// entries handed on beneath it (a directory searched, a file opened) without following a link.
// A directory is opened by its path beneath its drive's root, and is left as soon as it is found
// somewhere else: nothing of a folder moved out of the drive is listed or read. However deep the
// search goes, only a bounded number of directories hold a descriptor.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/host/beneath_open.h"

namespace pwk {

// Where kernel pseudo file systems (proc, sysfs and the like) are mounted: each mount point as
// the directory that holds it and its name there. Read once.
class PseudoMounts {
 public:
  // From the text of a mount table such as /proc/self/mounts, with the device of every mount
  // point that can be reached.
  void load(std::string_view mount_table);
  // The mount points the table names, as host paths.
  const std::vector<std::string>& paths() const { return paths_; }
  // Whether some mount point, in whatever directory, has the name `name`.
  bool has_name(std::string_view name) const;
  // Whether `name` in the directory of device `device` and inode `inode` is a mount point.
  bool is_mount_point(dev_t device, ino_t inode, std::string_view name) const;
  // Whether `device` is one that such a file system is mounted as: everything on it is one of
  // its files, wherever the search started.
  bool is_pseudo_device(dev_t device) const;

 private:
  struct Place {
    dev_t device;
    ino_t inode;
    std::string name;
  };
  std::vector<std::string> paths_;
  std::vector<Place> places_;
  std::vector<dev_t> devices_;
};

class OpenDirectories;

// A descriptor of its own, closed when the last holder lets it go.
struct DescriptorCopy {
  explicit DescriptorCopy(int copy) : fd(copy) {}
  ~DescriptorCopy();
  DescriptorCopy(const DescriptorCopy&) = delete;
  DescriptorCopy& operator=(const DescriptorCopy&) = delete;
  const int fd;
};

// A directory of the search and, through `parent`, those above it up to its drive's root: its
// name in the one above, its identity, and its descriptor while it holds one. A drive's root
// keeps its descriptor for the whole run; any other directory may give its descriptor up and
// take it again, and is then the same directory or none.
//
// A directory has its place: its path beneath the nearest anchor above it, its drive's root or
// the start of a search whose own path passes through a link. It is opened at its place, and
// so is, when its listing is taken, where the walk found it; it is looked for there again
// whenever the search goes on with it (another entry, a file opened, a folder entered) and it
// was last found there more than a few milliseconds ago, and it is opened there again after it
// gave its descriptor up. A directory found elsewhere is lost: its listing ends as a vanished
// one's does. One whose path beneath its anchor is too long to be opened in one go is opened by
// its name in the directory above it, and has no place to be looked for at.
struct HostDir {
  // A directory below `parent`, open at `fd` (or -1 until it is opened).
  HostDir(std::shared_ptr<HostDir> parent, std::string name, Links links, int fd);
  // A drive's root, open at `fd` (or -1 when it cannot be opened), its host path `path`.
  HostDir(std::string path, int fd);
  ~HostDir();
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  const bool drive_root;
  std::shared_ptr<HostDir> parent;  // null at a drive's root
  std::string name;  // the path in `parent`, "/"-separated (at a drive's root: its host path)
  Links links;       // how `name` may be resolved again
  int fd;            // -1 while given up
  OpenDirectories* counted_by = nullptr;  // while it holds a descriptor that counts
  uint64_t last_use = 0;
  bool lost = false;        // could not be opened again as the same directory, or has moved
  uint16_t lost_error = 0;  // kErrorTooManyOpenFiles when it was lost for want of descriptors
  bool anchor;              // the paths of the directories below it start here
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
    if (lost) return false;
    return anchor || anchored_length == kUnanchored || now_ms - placed_ms < kPlaceCheckMs ||
           found_in_place(now_ms);
  }
  // Looks for it at its place, as in_place does when the time has come; false, and lost, when
  // it is not there.
  bool found_in_place(int64_t now_ms);
  // How long a directory the search goes on with is taken to be where it was last found.
  static constexpr int64_t kPlaceCheckMs = 10;
  // Makes, once, the copy of the descriptor that the files queued for reading threads are
  // opened beneath (of an anchor); false when there is none.
  bool reading_copy();
  std::shared_ptr<const DescriptorCopy> reading_base;
  bool identified = false;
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

// What the searches and files of one DOS implementation share.
struct HostContext {
  explicit HostContext(std::size_t open_dir_limit) : open_dirs(open_dir_limit) {}
  OpenDirectories open_dirs;
  PseudoMounts mounts;
  // A file opened for reading and not closed yet: its size when it was opened, and how far it
  // has been read.
  struct OpenFile {
    int fd;
    int64_t size;
    int64_t position = 0;
  };
  std::vector<OpenFile> files;
  uid_t user = 0;            // the effective user
  uint64_t queued_dirs = 0;  // the directories whose files were queued for reading threads
  uint16_t last_error = 0;
  uint16_t file_status = 0;
  std::vector<std::string_view> path_names;  // reused by every host path built
  std::string anchored_path;                 // reused by every directory opened at its place
  // What one read of a directory's entries delivers.
  alignas(dirent64) char listing_buffer[32768];

  uint16_t fail(uint16_t error) {
    last_error = error;
    return error;
  }
  int fail_file(uint16_t error) {
    file_status = fail(error);
    return -1;
  }
};

// Lists `dir` (which must hold its descriptor) and delivers its first entry that fits
// `pattern` and `mask` into `entry`: 0, or 18 when there is none. "." and ".." come first when
// `with_dots`. Names holding a backslash cannot be written in a DOS path and are left out. A
// host error while listing gives its DOS code.
uint16_t start_host_search(const std::shared_ptr<HostContext>& context,
                           std::shared_ptr<HostDir> dir, bool with_dots, std::string_view pattern,
                           uint8_t mask, FoundEntry& entry);

}  // namespace pwk
