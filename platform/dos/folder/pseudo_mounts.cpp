// The pseudo file systems' mount points, read from the mount table with getmntent_r.
#include "platform/dos/folder/pseudo_mounts.h"

#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace pwk {
namespace {

// Compared whole and case-sensitively with the table's type field, so "cgroup" does not cover
// "cgroup2" and each needs its own entry.
constexpr std::string_view kPseudoTypes[] = {
    "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
    "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
    "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};

// Room for a line of the table: a mount's options may run long (an overlay's layers).
constexpr std::size_t kLongestTableLine = 64 * 1024;

}  // namespace

void PseudoMounts::load(const char* table) {
  FILE* mounts = setmntent(table, "r");
  if (!mounts) return;
  std::vector<char> line(kLongestTableLine);
  mntent entry{};
  // The strings in `entry` point into `line` and are overwritten by the next call, so `add` gets
  // its own copy of the path.
  while (getmntent_r(mounts, &entry, line.data(), static_cast<int>(line.size()))) {
    if (std::find(std::begin(kPseudoTypes), std::end(kPseudoTypes),
                  std::string_view(entry.mnt_type)) != std::end(kPseudoTypes)) {
      add(entry.mnt_dir);
    }
  }
  endmntent(mounts);
}

void PseudoMounts::add(const std::string& path) {
  struct stat status;
  // AT_NO_AUTOMOUNT keeps the look at an autofs mount point from setting off a mount. A failure
  // here loses only the device; the place below is still tried.
  if (fstatat(AT_FDCWD, path.c_str(), &status, AT_NO_AUTOMOUNT) == 0) {
    devices_.push_back(status.st_dev);
  }
  const std::size_t slash = path.rfind('/');
  // "/" has no directory holding it, so only its device is kept.
  if (path.size() < 2 || slash == std::string::npos) return;
  // "/proc" splits into "/" and "proc", "/sys/fs/cgroup" into "/sys/fs" and "cgroup".
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  if (fstatat(AT_FDCWD, parent.c_str(), &status, AT_NO_AUTOMOUNT) == 0) {
    places_.push_back({status.st_dev, status.st_ino, path.substr(slash + 1)});
  }
}

// Needs no system call, so callers ask it before fetching a directory's identity; a match alone
// may be an ordinary directory elsewhere.
bool PseudoMounts::has_name(std::string_view name) const {
  return std::any_of(places_.begin(), places_.end(),
                     [name](const Place& place) { return place.name == name; });
}

// `device` and `inode` are those of the holding directory, not of what is mounted there.
bool PseudoMounts::is_mount_point(dev_t device, ino_t inode, std::string_view name) const {
  return std::any_of(places_.begin(), places_.end(), [&](const Place& place) {
    return place.device == device && place.inode == inode && place.name == name;
  });
}

bool PseudoMounts::is_pseudo_device(dev_t device) const {
  return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

}  // namespace pwk
