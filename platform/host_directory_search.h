// The directory search over host directories: each directory listed once in byte order, DOS
// attributes taken from the listing, the status fetched only for the bits that need it, and its
// entries handed on beneath it (a directory searched, a file opened) without following a link.
// However deep the search goes, only a bounded number of directories hold a descriptor.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/beneath_open.h"
#include "platform/dos.h"

namespace pwk {

// Where kernel pseudo file systems (proc, sysfs and the like) are mounted: each mount point as
// the directory that holds it and its name there. Read once.
class PseudoMounts {
 public:
  // From the text of a mount table such as /proc/self/mounts.
  void load(std::string_view mount_table);
  // The mount points the table names, as host paths.
  const std::vector<std::string>& paths() const { return paths_; }
  // Whether some mount point, in whatever directory, has the name `name`.
  bool has_name(std::string_view name) const;
  // Whether `name` in the directory of device `device` and inode `inode` is a mount point.
  bool is_mount_point(dev_t device, ino_t inode, std::string_view name) const;

 private:
  struct Place {
    dev_t device;
    ino_t inode;
    std::string name;
  };
  std::vector<std::string> paths_;
  std::vector<Place> places_;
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
struct HostDir {
  // A directory below `parent`, open at `fd`.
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
  bool lost = false;  // could not be opened again as the same directory

  // Closes the descriptor (never a drive root's). A directory that is to take it again later
  // is identified first.
  void close_descriptor();
  // Learns the device and inode from the descriptor, once; false when that fails.
  bool identify();
  // Makes, once, the copy of the descriptor that the files queued for reading threads are
  // opened beneath (of the directory a search started in); false when there is none.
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
  uid_t user = 0;  // the effective user
  uint16_t last_error = 0;
  uint16_t file_status = 0;
  std::vector<std::string_view> path_names;  // reused by every host path built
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
