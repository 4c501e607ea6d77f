// Host folders as volumes: typed directories found beneath the folder, searches started there,
// its file system's figures, and why it cannot be opened.
#include "platform/dos/folder/folder_volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos/beneath_open.h"
#include "platform/dos/folder/host_dir.h"
#include "platform/dos/folder/host_errors.h"
#include "platform/dos/folder/host_path.h"

namespace pwk {
namespace {

bool is_dir_beneath(int root_fd, const std::string& path) {
  const int fd = open_beneath(root_fd, path.c_str(), O_PATH | O_DIRECTORY, Links::kFollowedBeneath);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Replaces `name` by the first name in byte order in the directory `parent` (below the root)
// that is the same regardless of case and is a directory; false when there is none.
bool find_dir_regardless_of_case(int root_fd, const std::string& parent, std::string& name) {
  const int fd =
      open_beneath(root_fd, parent.c_str(), O_RDONLY | O_DIRECTORY, Links::kFollowedBeneath);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(dir)) {
    std::string_view found = entry->d_name;
    if (found != name && same_name_ignoring_case(found, name)) candidates.emplace_back(found);
  }
  closedir(dir);
  std::sort(candidates.begin(), candidates.end());
  for (std::string& candidate : candidates) {
    std::string path = parent;
    append_name(path, candidate);
    if (is_dir_beneath(root_fd, path)) {
      name = std::move(candidate);
      return true;
    }
  }
  return false;
}

// The folder, opened at its first use and held for the whole run.
class FolderVolume : public Volume {
 public:
  FolderVolume(std::string path, std::shared_ptr<FolderContext> folders)
      : path_(std::move(path)), folders_(std::move(folders)) {}

  bool ready() override { return root()->fd >= 0; }

  std::string fault(char letter) override {
    const std::string folder =
        "The folder " + path_ + " that drive " + std::string(1, letter) + ": stands for";
    if (ready()) {
      // Open once, it may still fail to open again, as for want of descriptors.
      const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        close(fd);
        return "";
      }
      return folder + " cannot be opened: " + std::strerror(errno) + ".";
    }
    if (root_error_ == ENOENT) return folder + " is missing.";
    return folder + " cannot be opened: " + std::strerror(root_error_) + ".";
  }

  uint16_t find_directory(DirNames& names) override {
    std::string host_names;
    uint16_t error = 0;
    const int fd = open_dir(names, host_names, error);
    if (fd < 0) return error;
    close(fd);
    return 0;
  }

  // The root has no "." and "..", as on DOS.
  uint16_t find_first(DirNames& names, std::string_view pattern, uint8_t attributes,
                      FoundEntry& entry, const ListingCheck& keep_listing) override {
    std::string host_names;
    uint16_t error = 0;
    const int fd = open_dir(names, host_names, error);
    if (fd < 0) return error;
    auto dir =
        std::make_shared<HostDir>(root(), std::move(host_names), Links::kFollowedBeneath, fd);
    // Found at its place by the anchoring, as a folder entered is by its opening.
    const int64_t placed_us = fine_now_us();
    anchor_search_start(*dir);
    return start_host_search(folders_, std::move(dir), !names.empty(), pattern, attributes, entry,
                             keep_listing, placed_us);
  }

  int64_t disk_free() override {
    struct statvfs figures;
    if (!ready() || fstatvfs(root()->fd, &figures) != 0) return -1;
    return static_cast<int64_t>(figures.f_bavail) * static_cast<int64_t>(figures.f_frsize);
  }

  int64_t disk_size() override {
    struct statvfs figures;
    if (!ready() || fstatvfs(root()->fd, &figures) != 0) return -1;
    return static_cast<int64_t>(figures.f_blocks) * static_cast<int64_t>(figures.f_frsize);
  }

  std::vector<std::string> report() override {
    if (!ready()) {
      return {root_error_ == ENOENT ? "folder: missing"
                                    : std::string("folder: cannot be opened: ") +
                                          std::strerror(root_error_)};
    }
    return {"folder: " + std::to_string(disk_size()) + " bytes, " + std::to_string(disk_free()) +
            " free on its file system"};
  }

 private:
  // The folder, open for the whole run from its first use; its descriptor -1 when it cannot be
  // opened.
  const std::shared_ptr<HostDir>& root() {
    if (!root_) {
      const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) root_error_ = errno;
      root_ = std::make_shared<HostDir>(path_, fd);
    }
    return root_;
  }

  // Opens the directory that `names` names beneath the root: each name as written when that is
  // a directory, through links that stay within the drive, or else the first name in byte order
  // that is the same regardless of case and is a directory. The names become the host's own,
  // and `host_names` their "/"-separated path below the root. -1 with the DOS error in `error`
  // when there is no such directory or it cannot be opened.
  int open_dir(DirNames& names, std::string& host_names, uint16_t& error) {
    if (!ready()) {
      error = kErrorNotReady;
      return -1;
    }
    const int root_fd = root()->fd;
    host_names.clear();
    for (std::string& name : names) {
      std::string exact = host_names;
      append_name(exact, name);
      const int fd =
          open_beneath(root_fd, exact.c_str(), O_PATH | O_DIRECTORY, Links::kFollowedBeneath);
      if (fd >= 0) {
        close(fd);
        host_names = std::move(exact);
        continue;
      }
      if (errno != ENOENT && errno != ENOTDIR) {
        error = dos_error(errno, Sought::kDirectory);
        return -1;
      }
      if (!find_dir_regardless_of_case(root_fd, host_names, name)) {
        error = kErrorPathNotFound;
        return -1;
      }
      append_name(host_names, name);
    }
    const int fd =
        open_beneath(root_fd, host_names.c_str(), O_RDONLY | O_DIRECTORY, Links::kFollowedBeneath);
    if (fd < 0) error = dos_error(errno, Sought::kDirectory);
    return fd;
  }

  std::string path_;
  std::shared_ptr<FolderContext> folders_;
  std::shared_ptr<HostDir> root_;
  int root_error_ = 0;  // the errno of a root that cannot be opened
};

}  // namespace

std::unique_ptr<Volume> folder_volume(std::string path, std::shared_ptr<FolderContext> folders) {
  return std::make_unique<FolderVolume>(std::move(path), std::move(folders));
}

}  // namespace pwk
