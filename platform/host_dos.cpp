// The DOS services over this machine: drives from the drive mapping, the directory search,
// read-only files and the process's arguments and environment.
#include "platform/host_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/host_directory_search.h"
#include "platform/host_drives.h"

namespace pwk {
namespace {

constexpr int kReadFlags = O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;

std::string working_directory() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

class HostDos : public DosServices {
 public:
  HostDos(int argc, char** argv, char** envp) : envp_(envp) {
    drives_.load(envp, working_directory());
    std::ifstream table("/proc/self/mounts");
    mounts_.load(
        std::string(std::istreambuf_iterator<char>(table), std::istreambuf_iterator<char>()));
    for (int i = 1; i < argc; ++i) {
      if (i > 1) command_tail_ += ' ';
      command_tail_ += argv[i];
    }
  }

  ~HostDos() override {
    for (int handle : handles_) close(handle);
  }

  uint8_t get_dos_version() override { return 5; }
  bool get_ctrl_break() override { return ctrl_break_; }
  void set_ctrl_break(bool on) override { ctrl_break_ = on; }

  std::string get_current_dir() override {
    int drive = drives_.current_drive;
    return std::string(1, static_cast<char>('A' + drive)) + ":\\" +
           join_names(drives_.current_dirs[drive]);
  }

  void change_dir(std::string_view path) override {
    if (path.size() >= 2 && path[1] == ':') {
      int drive = (path[0] & ~0x20) - 'A';
      if (drive < 0 || drive >= 26 || drives_.roots[drive].empty()) return;
      drives_.current_drive = drive;
      if (path.size() == 2) return;
    }
    set_dir_on_drive(path);
  }

  bool set_dir_on_drive(std::string_view path) override {
    DosPath parsed;
    if (!drives_.parse(path, parsed)) return fail(kErrorPathNotFound) == 0;
    if (!drives_.ready(parsed.drive)) return fail(kErrorNotReady) == 0;
    struct stat status;
    if (stat(drives_.host_path(parsed, parsed.names.size()).c_str(), &status) != 0) {
      if (errno != ENOENT ||
          drives_.resolve_case(parsed, parsed.names.size()) < parsed.names.size() ||
          stat(drives_.host_path(parsed, parsed.names.size()).c_str(), &status) != 0) {
        return fail(kErrorPathNotFound) == 0;
      }
    }
    if (!S_ISDIR(status.st_mode)) return fail(kErrorPathNotFound) == 0;
    drives_.current_dirs[parsed.drive] = parsed.names;
    return true;
  }

  uint16_t get_extended_error() override { return last_error_; }

  uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry) override {
    entry.search.reset();
    SearchPath split = split_search_path(path);
    uint16_t status;
    if (find_first_in_listed_dir(split, attributes, entry, status)) return status;
    DosPath parsed;
    if (!drives_.parse(split.dir, parsed)) return fail(kErrorPathNotFound);
    bool missing_dir;
    int fd = drives_.open_resolved(parsed, parsed.names.size(), O_RDONLY | O_DIRECTORY | O_CLOEXEC,
                                   missing_dir);
    if (fd < 0) {
      int error = errno;
      if (!drives_.ready(parsed.drive)) return fail(kErrorNotReady);
      return fail(error == ENOENT ? kErrorPathNotFound : dos_error(error));
    }
    std::shared_ptr<HostListing> listing;
    status = start_host_search(fd, !parsed.names.empty(), split.pattern, attributes, mounts_, entry,
                               listing);
    if (status != 0) return fail(status);
    remember_dir(split.dir, parsed, std::move(listing));
    return 0;
  }

  int64_t disk_free(uint8_t drive) override {
    struct statvfs figures;
    if (!disk_figures(drive, figures)) return -1;
    return static_cast<int64_t>(figures.f_bavail) * static_cast<int64_t>(figures.f_frsize);
  }

  int64_t disk_size(uint8_t drive) override {
    struct statvfs figures;
    if (!disk_figures(drive, figures)) return -1;
    return static_cast<int64_t>(figures.f_blocks) * static_cast<int64_t>(figures.f_frsize);
  }

  int open_for_reading(std::string_view name, uint8_t) override {
    // A file the directory search listed is opened in the directory it is listed in. What was
    // opened is checked to be a regular file all the same: the entry may have been replaced by
    // a device or a FIFO since it was listed.
    std::string_view file;
    const KnownDir* known = known_dir_of(name, file);
    const HostListing::Item* item = known ? known->listing->find(file) : nullptr;
    if (item && known->listing->fd >= 0) {
      const int dir_fd = known->listing->fd;
      const char* listed = known->listing->c_name(*item);
      // Only the owner may leave the access time as it is (or a process that acts for every
      // owner); for anyone else such an open is refused, so it is not tried.
      const bool may_keep_atime = !item->stated || item->owner == user_ || user_ == 0;
      int fd = -1;
      if (may_keep_atime) fd = openat(dir_fd, listed, kReadFlags | O_NOFOLLOW | O_NOATIME);
      if (!may_keep_atime || (fd < 0 && errno == EPERM))
        fd = openat(dir_fd, listed, kReadFlags | O_NOFOLLOW);
      if (fd >= 0) return opened(fd);
    }
    DosPath parsed;
    if (!drives_.parse(name, parsed)) return fail_file(kErrorPathNotFound);
    bool missing_dir;
    std::size_t dir_count = parsed.names.empty() ? 0 : parsed.names.size() - 1;
    int fd = drives_.open_resolved(parsed, dir_count, kReadFlags | O_NOATIME, missing_dir);
    if (fd < 0 && errno == EPERM)
      fd = drives_.open_resolved(parsed, dir_count, kReadFlags, missing_dir);
    if (fd < 0) {
      int error = errno;
      if (!drives_.ready(parsed.drive)) return fail_file(kErrorNotReady);
      if (error == ENOENT) return fail_file(missing_dir ? kErrorPathNotFound : kErrorFileNotFound);
      // A socket or a device without a driver refuses the open itself.
      struct stat status;
      bool irregular = stat(drives_.host_path(parsed, parsed.names.size()).c_str(), &status) == 0 &&
                       !S_ISREG(status.st_mode);
      return fail_file(irregular ? kErrorAccessDenied : dos_error(error));
    }
    return opened(fd);
  }

  uint32_t read_block(int handle, uint8_t* destination, uint32_t count) override {
    if (std::find(handles_.begin(), handles_.end(), handle) == handles_.end()) {
      fail_file(kErrorInvalidHandle);
      return 0;
    }
    // Every open file is a regular file, which reads short only at its end: one read is the
    // block.
    ssize_t n;
    do n = read(handle, destination, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      fail_file(dos_error(errno));
      return 0;
    }
    return static_cast<uint32_t>(n);
  }

  void close_file(int handle) override {
    auto it = std::find(handles_.begin(), handles_.end(), handle);
    if (it == handles_.end()) {
      fail_file(kErrorInvalidHandle);
      return;
    }
    handles_.erase(it);
    if (close(handle) != 0) fail_file(dos_error(errno));
  }

  uint16_t file_status() override { return std::exchange(file_status_, 0); }

  std::string get_env(std::string_view name) override {
    std::string prefix;
    for (char c : name) prefix += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    prefix += '=';
    for (char** variable = envp_; variable && *variable; ++variable) {
      std::string_view text = *variable;
      if (text.starts_with(prefix)) return std::string(text.substr(prefix.size(), 255));
    }
    return "";
  }

  int param_count() override {
    int count = 0;
    while (!param_text(count + 1).empty()) ++count;
    return count;
  }

  std::string param_text(int n) override {
    int index = 0;
    std::size_t i = 0;
    auto blank = [this](std::size_t at) {
      return static_cast<unsigned char>(command_tail_[at]) <= 0x20;
    };
    while (i < command_tail_.size()) {
      while (i < command_tail_.size() && blank(i)) ++i;
      std::size_t start = i;
      while (i < command_tail_.size() && !blank(i)) ++i;
      if (i > start && ++index == n) return command_tail_.substr(start, i - start);
    }
    return "";
  }

  std::string host_path(std::string_view dos_path) override {
    std::string_view name;
    const KnownDir* known = known_dir_of(dos_path, name);
    if (known && known->listing->find(name)) {
      std::string path;
      path.reserve(known->host_dir.size() + name.size() + 1);  // room for a line break after it
      path.append(known->host_dir).append(name);
      return path;
    }
    DosPath parsed;
    if (!drives_.parse(dos_path, parsed)) return "";
    drives_.resolve_case(parsed, parsed.names.size());
    return drives_.host_path(parsed, parsed.names.size());
  }

 private:
  // A directory searched lately: its path as the search was given it (from the root, without
  // the drive), its host path with a closing "/", and what its search listed. A name that the
  // listing holds is the host's own, so a file in the directory is found without resolving its
  // path again.
  struct KnownDir {
    int drive;
    std::string dos_dir;
    std::string host_dir;
    std::shared_ptr<HostListing> listing;
  };

  // Keeps the searched directory `dir` (the search path up to its pattern), resolved to
  // `parsed`, with the directories it lies in; the others are let go, so that what is kept
  // grows only with the depth of the directories searched.
  void remember_dir(std::string_view dir, const DosPath& parsed,
                    std::shared_ptr<HostListing> listing) {
    std::string host_dir = drives_.host_path(parsed, parsed.names.size());
    if (host_dir.back() != '/') host_dir += '/';
    keep_dir(parsed.drive, dir, std::move(host_dir), std::move(listing));
  }

  // Keeps `dir` (a search path up to its pattern) on `drive`, with its host path `host_dir`
  // (closed by "/") and its listing.
  void keep_dir(int drive, std::string_view dir, std::string host_dir,
                std::shared_ptr<HostListing> listing) {
    if (dir.size() >= 2 && dir[1] == ':') dir.remove_prefix(2);
    if (dir.empty() || (dir[0] != '\\' && dir[0] != '/')) return;
    while (!known_dirs_.empty() &&
           (known_dirs_.back().drive != drive || !dir.starts_with(known_dirs_.back().dos_dir) ||
            dir == known_dirs_.back().dos_dir)) {
      known_dirs_.pop_back();
    }
    known_dirs_.push_back({drive, std::string(dir), std::move(host_dir), std::move(listing)});
  }

  // The kept directory that `path` names a file in, with that file's name in `name`; null when
  // the path is not rooted or names no kept directory.
  const KnownDir* known_dir_of(std::string_view path, std::string_view& name) const {
    int drive = drives_.current_drive;
    if (path.size() >= 2 && path[1] == ':') {
      char letter = static_cast<char>(path[0] & ~0x20);
      if (letter < 'A' || letter > 'Z') return nullptr;
      drive = letter - 'A';
      path.remove_prefix(2);
    }
    std::size_t cut = path.size();
    while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != '/') --cut;
    if (cut == 0 || (path[0] != '\\' && path[0] != '/')) return nullptr;
    --cut;
    name = path.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return nullptr;
    std::string_view dir = path.substr(0, cut + 1);
    for (auto known = known_dirs_.rbegin(); known != known_dirs_.rend(); ++known) {
      if (known->drive == drive && known->dos_dir == dir) return &*known;
    }
    return nullptr;
  }

  // The search of a directory that a kept directory's listing holds, the way the walk goes down
  // the tree: opened in the directory it is listed in, which spares the host resolving its
  // whole path again. False, with nothing done, when the directory is not such a one or cannot
  // be opened that way; the search then takes the directory's full path.
  bool find_first_in_listed_dir(const SearchPath& split, uint8_t attributes, FoundEntry& entry,
                                uint16_t& status) {
    std::string_view dir = split.dir;
    if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) return false;
    std::string_view name;
    const KnownDir* parent = known_dir_of(dir.substr(0, dir.size() - 1), name);
    if (!parent || parent->listing->fd < 0) return false;
    const HostListing::Item* item = parent->listing->find(name);
    if (!item || item->type != DT_DIR) return false;
    int fd = openat(parent->listing->fd, parent->listing->c_name(*item),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const int drive = parent->drive;
    std::string host_dir;
    host_dir.reserve(parent->host_dir.size() + name.size() + 1);
    host_dir.append(parent->host_dir).append(name) += '/';
    std::shared_ptr<HostListing> listing;
    status = start_host_search(fd, true, split.pattern, attributes, mounts_, entry, listing);
    if (status != 0) {
      fail(status);
      return true;
    }
    keep_dir(drive, dir, std::move(host_dir), std::move(listing));
    return true;
  }

  // Takes `fd` as an open file when it is a regular file.
  int opened(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return fail_file(kErrorAccessDenied);
    }
    handles_.push_back(fd);
    return fd;
  }

  bool disk_figures(uint8_t drive, struct statvfs& figures) const {
    int index = drive == 0 ? drives_.current_drive : drive - 1;
    if (index < 0 || index >= 26 || drives_.roots[index].empty()) return false;
    return statvfs(drives_.roots[index].c_str(), &figures) == 0;
  }

  uint16_t fail(uint16_t error) {
    last_error_ = error;
    return error;
  }

  int fail_file(uint16_t error) {
    file_status_ = fail(error);
    return -1;
  }

  HostDrives drives_;
  PseudoMounts mounts_;
  const uid_t user_ = geteuid();
  char** envp_;
  std::string command_tail_;
  std::vector<int> handles_;
  std::vector<KnownDir> known_dirs_;
  bool ctrl_break_ = false;
  uint16_t last_error_ = 0;
  uint16_t file_status_ = 0;
};

}  // namespace

std::unique_ptr<DosServices> open_host_dos(int argc, char** argv, char** envp) {
  return std::make_unique<HostDos>(argc, argv, envp);
}

}  // namespace pwk
