// The directory search over one host directory: its entries in byte order, DOS attributes
// taken from the listing, and the status only for the bits that need it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // The names of the mount points in the directory `dir` (a directory's device and inode).
  std::vector<std::string_view> names_in(dev_t device, ino_t inode) const;

 private:
  struct Place {
    dev_t device;
    ino_t inode;
    std::string name;
  };
  std::vector<std::string> paths_;
  std::vector<Place> places_;
};

// Reads the directory open at `dir_fd` (which the search then owns) and delivers its first
// entry that fits `pattern` and `mask` into `entry`: 0, or 18 when there is none. "." and ".."
// come first when `with_dots`. Names holding a backslash cannot be written in a DOS path and are
// left out. A host error while reading gives its DOS code.
uint16_t start_host_search(int dir_fd, bool with_dots, std::string_view pattern, uint8_t mask,
                           const PseudoMounts& mounts, FoundEntry& entry);

}  // namespace pwk
