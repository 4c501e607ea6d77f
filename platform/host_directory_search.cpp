// Host directory search: one listing per directory, sorted, with lazily fetched status.
#include "platform/host_directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_path.h"
#include "platform/host_drives.h"

namespace pwk {
namespace {

constexpr std::string_view kPseudoTypes[] = {
    "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
    "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
    "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};

// A mount-table field with its octal escapes (\040 for a blank) decoded.
std::string unescape(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

class HostSearch : public DirectorySearch {
 public:
  HostSearch(int dir_fd, uint8_t mask, std::vector<std::string_view> mount_names)
      : fd_(dir_fd), mask_(mask), mount_names_(std::move(mount_names)) {}
  ~HostSearch() override { finish(); }

  // Lists the directory; a DOS error code when reading it failed.
  uint16_t read(bool with_dots, std::string_view pattern) {
    static char buffer[32768];
    if (with_dots) {
      for (std::string_view dots : {".", ".."}) {
        if (fits_pattern(dots, pattern)) add(dots, DT_DIR, true);
      }
    }
    std::size_t first_sorted = items_.size();
    for (;;) {
      ssize_t length = getdents64(fd_, buffer, sizeof buffer);
      if (length < 0) return dos_error(errno);
      if (length == 0) break;
      for (ssize_t at = 0; at < length;) {
        auto* record = reinterpret_cast<dirent64*>(buffer + at);
        at += record->d_reclen;
        std::string_view name = record->d_name;
        if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
        if (fits_pattern(name, pattern)) add(name, record->d_type, false);
      }
    }
    std::sort(items_.begin() + static_cast<std::ptrdiff_t>(first_sorted), items_.end(),
              [this](const Item& a, const Item& b) { return name_of(a) < name_of(b); });
    return 0;
  }

  uint16_t next(FoundEntry& entry) override {
    while (++index_ < items_.size()) {
      if (mask_delivers(mask_, base_attribute(items_[index_]))) {
        entry.name.assign(name_of(items_[index_]));
        return 0;
      }
    }
    finish();
    return kErrorNoMoreFiles;
  }

  uint8_t attribute(const FoundEntry&, uint8_t bits) override {
    if (index_ >= items_.size()) return 0;
    Item& item = items_[index_];
    uint8_t attribute = base_attribute(item);
    if ((bits & kReadOnly) && item.type == DT_REG && stat_of(item) && (item.mode & 0222) == 0) {
      attribute |= kReadOnly;
    }
    return attribute & bits;
  }

  int64_t size(const FoundEntry&) override {
    if (index_ >= items_.size()) return 0;
    Item& item = items_[index_];
    return item.type == DT_REG && stat_of(item) ? item.size : 0;
  }

 private:
  struct Item {
    uint32_t offset;
    uint32_t length;
    uint8_t type;  // DT_ of the listing, filled from the status when the listing has none
    bool dots;
    bool stated = false;
    bool has_attribute = false;
    uint8_t attribute = 0;  // directory, hidden, system, archive
    mode_t mode = 0;
    int64_t size = 0;
  };

  void add(std::string_view name, uint8_t type, bool dots) {
    items_.push_back(
        {static_cast<uint32_t>(names_.size()), static_cast<uint32_t>(name.size()), type, dots});
    names_.append(name);
    names_ += '\0';
  }

  std::string_view name_of(const Item& item) const {
    return std::string_view(names_).substr(item.offset, item.length);
  }

  // Fetches the entry's own status (links not followed) once; false when it is gone.
  bool stat_of(Item& item) {
    if (!item.stated) {
      struct stat status;
      if (fd_ < 0 || fstatat(fd_, names_.c_str() + item.offset, &status,
                             AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
        return false;
      }
      item.stated = true;
      item.mode = status.st_mode;
      item.size = status.st_size;
      if (item.type == DT_UNKNOWN) item.type = IFTODT(status.st_mode);
    }
    return true;
  }

  uint8_t base_attribute(Item& item) {
    if (item.has_attribute) return item.attribute;
    if (item.type == DT_UNKNOWN && !item.dots) stat_of(item);
    std::string_view name = name_of(item);
    uint8_t attribute = 0;
    if (item.type == DT_DIR) {
      attribute = kDirectory;
      if (!item.dots &&
          std::find(mount_names_.begin(), mount_names_.end(), name) != mount_names_.end()) {
        attribute |= kSystem;
      }
    } else if (item.type == DT_REG) {
      attribute = kArchive;
    } else {
      attribute = kSystem;
    }
    if (!item.dots && name.starts_with('.')) attribute |= kHidden;
    item.attribute = attribute;
    item.has_attribute = true;
    return attribute;
  }

  void finish() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_;
  uint8_t mask_;
  std::vector<std::string_view> mount_names_;
  std::string names_;  // every name of the directory, each closed by a zero byte
  std::vector<Item> items_;
  std::size_t index_ = static_cast<std::size_t>(-1);
};

}  // namespace

void PseudoMounts::load(std::string_view mount_table) {
  while (!mount_table.empty()) {
    std::size_t end = mount_table.find('\n');
    std::string_view line = mount_table.substr(0, end);
    mount_table = end == std::string_view::npos ? std::string_view() : mount_table.substr(end + 1);
    std::string_view fields[3];
    for (std::string_view& field : fields) {
      std::size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      field = line.substr(0, line.find(' '));
      line.remove_prefix(field.size());
    }
    if (std::find(std::begin(kPseudoTypes), std::end(kPseudoTypes), fields[2]) ==
        std::end(kPseudoTypes)) {
      continue;
    }
    std::string path = unescape(fields[1]);
    std::size_t slash = path.rfind('/');
    if (path.size() < 2 || slash == std::string::npos) continue;
    paths_.push_back(path);
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat status;
    if (fstatat(AT_FDCWD, parent.c_str(), &status, AT_NO_AUTOMOUNT) == 0) {
      places_.push_back({status.st_dev, status.st_ino, path.substr(slash + 1)});
    }
  }
}

std::vector<std::string_view> PseudoMounts::names_in(dev_t device, ino_t inode) const {
  std::vector<std::string_view> names;
  for (const Place& place : places_) {
    if (place.device == device && place.inode == inode) names.push_back(place.name);
  }
  return names;
}

uint16_t start_host_search(int dir_fd, bool with_dots, std::string_view pattern, uint8_t mask,
                           const PseudoMounts& mounts, FoundEntry& entry) {
  struct stat status;
  std::vector<std::string_view> mount_names;
  if (fstat(dir_fd, &status) == 0) mount_names = mounts.names_in(status.st_dev, status.st_ino);
  auto search = std::make_unique<HostSearch>(dir_fd, mask, std::move(mount_names));
  uint16_t status_code = search->read(with_dots, pattern);
  if (status_code == 0) status_code = search->next(entry);
  if (status_code == 0) entry.search = std::move(search);
  return status_code;
}

}  // namespace pwk
