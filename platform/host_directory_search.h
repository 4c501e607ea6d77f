// The directory search over one host directory: its entries in byte order, DOS attributes
// taken from the listing, and the status only for the bits that need it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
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

// What one directory search read: the entries in byte order of their names, and the directory
// itself, open while the search goes on. Both are let go when the search has delivered its last
// entry.
struct HostListing {
  struct Item {
    uint64_t order_key;  // the name's first 8 bytes, big-endian: most names sort by it alone
    uint32_t offset;
    uint32_t length;
    uint8_t type;  // DT_ of the listing, filled from the status when the listing has none
    bool dots;
    bool stated = false;
    bool has_attribute = false;
    uint8_t attribute = 0;  // directory, hidden, system, archive
    mode_t mode = 0;
    uid_t owner = 0;
    int64_t size = 0;
  };
  int fd = -1;
  std::string names;  // every name of the directory, each closed by a zero byte
  std::vector<Item> items;
  std::size_t first_sorted = 0;  // "." and ".." stand before the sorted names
  std::size_t delivered = static_cast<std::size_t>(-1);  // the item delivered last

  std::string_view name_of(const Item& item) const {
    return std::string_view(names).substr(item.offset, item.length);
  }
  // The item of the listed name `name`, or null when the listing does not hold it. The item
  // delivered last is tried first.
  Item* find(std::string_view name);
  // The item's name, zero-terminated.
  const char* c_name(const Item& item) const { return names.c_str() + item.offset; }
};

// Reads the directory open at `dir_fd` (which the search then owns) and delivers its first
// entry that fits `pattern` and `mask` into `entry`: 0, or 18 when there is none. "." and ".."
// come first when `with_dots`. Names holding a backslash cannot be written in a DOS path and are
// left out. A host error while reading gives its DOS code. On 0, `listing` shares what the
// search read. The search keeps `mounts` for its lifetime.
uint16_t start_host_search(int dir_fd, bool with_dots, std::string_view pattern, uint8_t mask,
                           const PseudoMounts& mounts, FoundEntry& entry,
                           std::shared_ptr<HostListing>& listing);

}  // namespace pwk
