// Where kernel pseudo file systems (proc, sysfs and the like) are mounted, from the mount table:
// what the search takes as system entries, never opened by a keyword search.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace pwk {

// Each mount point of such a file system as the directory that holds it and its name there,
// and the devices they are mounted as. Read once.
class PseudoMounts {
 public:
  // From the mount table at `table` (such as /proc/self/mounts), with the device of every mount
  // point that can be reached. A table that cannot be read names none.
  void load(const char* table);
  // Whether some mount point, in whatever directory, has the name `name`.
  bool has_name(std::string_view name) const;
  // Whether `name` in the directory of device `device` and inode `inode` is a mount point.
  bool is_mount_point(dev_t device, ino_t inode, std::string_view name) const;
  // Whether `device` is one that such a file system is mounted as: everything on it is one of
  // its files, wherever the search started.
  bool is_pseudo_device(dev_t device) const;

 private:
  void add(const std::string& path);

  struct Place {
    dev_t device;
    ino_t inode;
    std::string name;
  };
  std::vector<Place> places_;
  std::vector<dev_t> devices_;
};

}  // namespace pwk
