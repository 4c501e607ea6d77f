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

// Answers DOS searches from a host directory that is already open. start_host_search reads all
// matching names at once into a HostListing and sorts them; each later step only moves an index
// and applies the attribute mask. The listing is shared with the caller, which can look names up
// in it until the search ends and empties it. Status is fetched for an entry only when its type is
// unknown or its size or read-only bit is asked for. Directories where one of the file systems
// named here is mounted get the system bit, so PseudoMounts must be loaded before the search.
constexpr std::string_view kPseudoTypes[] = {
    "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
    "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
    "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};

// A mount-table field with its octal escapes (\040 for a blank) decoded.
std::string unescape(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, the blank.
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
  // Takes over `dir_fd`, which finish() closes. `mounts` is kept by reference and must outlive the
  // search.
  HostSearch(int dir_fd, uint8_t mask, const PseudoMounts& mounts)
      : listing_(std::make_shared<HostListing>()), mask_(mask), mounts_(mounts) {
    listing_->fd = dir_fd;
  }
  ~HostSearch() override { finish(); }

  // Lists the directory; a DOS error code when reading it failed.
  uint16_t read(bool with_dots, std::string_view pattern) {
    // One buffer serves every search, so two threads must not read directories at the same time.
    // Nested searches are no trouble, since nothing in it is needed once read() returns.
    static char buffer[32768];
    if (with_dots) {
      for (std::string_view dots : {".", ".."}) {
        if (fits_pattern(dots, pattern)) add(dots, DT_DIR, true);
      }
    }
    std::vector<Item>& items = listing_->items;
    // The dot entries lie before this index and stay out of the sort, so they come first even when
    // a name such as "!A" sorts below them.
    listing_->first_sorted = items.size();
    for (;;) {
      ssize_t length = getdents64(listing_->fd, buffer, sizeof buffer);
      if (length < 0) return dos_error(errno);
      if (length == 0) break;
      for (ssize_t at = 0; at < length;) {
        auto* record = reinterpret_cast<dirent64*>(buffer + at);
        // Records vary in length; each says where the next begins.
        at += record->d_reclen;
        std::string_view name = record->d_name;
        // The host's own dot entries are dropped because `with_dots` decides about them. A name
        // with a backslash is dropped because a DOS path would take it for two components.
        if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
        if (fits_pattern(name, pattern)) add(name, record->d_type, false);
      }
    }
    std::sort(items.begin() + static_cast<std::ptrdiff_t>(listing_->first_sorted), items.end(),
              [this](const Item& a, const Item& b) {
                // The keys settle most comparisons without touching the names. Names that share
                // their first eight bytes are compared whole, so the order is plain byte order,
                // which HostListing::find needs for its binary search.
                if (a.order_key != b.order_key) return a.order_key < b.order_key;
                return name_of(a) < name_of(b);
              });
    return 0;
  }

  std::shared_ptr<HostListing> listing() const { return listing_; }

  uint16_t next(FoundEntry& entry) override {
    std::vector<Item>& items = listing_->items;
    // The index starts at the largest value, so the first increment wraps it to 0. After the end
    // the items are gone, and a further call gives no more files again.
    while (++index_ < items.size()) {
      if (mask_delivers(mask_, base_attribute(items[index_]))) {
        entry.name.assign(name_of(items[index_]));
        listing_->delivered = index_;
        return 0;
      }
    }
    finish();
    return kErrorNoMoreFiles;
  }

  uint8_t attribute(const FoundEntry&, uint8_t bits) override {
    if (index_ >= listing_->items.size()) return 0;
    Item& item = listing_->items[index_];
    uint8_t attribute = base_attribute(item);
    // The read-only bit costs a status call, so it is looked up only when asked for and only for
    // regular files. Mode 0444 has no write bit and counts as read-only; 0644 does not. An entry
    // that has vanished simply lacks the bit.
    if ((bits & kReadOnly) && item.type == DT_REG && stat_of(item) && (item.mode & 0222) == 0) {
      attribute |= kReadOnly;
    }
    return attribute & bits;
  }

  int64_t size(const FoundEntry&) override {
    if (index_ >= listing_->items.size()) return 0;
    Item& item = listing_->items[index_];
    // Directories, links and entries that have vanished have size 0.
    return item.type == DT_REG && stat_of(item) ? item.size : 0;
  }

 private:
  using Item = HostListing::Item;

  void add(std::string_view name, uint8_t type, bool dots) {
    std::string& names = listing_->names;
    uint64_t order_key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      // The first byte goes highest and short names are filled with zeros, so comparing keys as
      // numbers compares the names: "A.TXT" gives 0x412E545854000000.
      order_key = order_key << 8 | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    }
    // The name is kept as an offset, since the string may move as it grows.
    listing_->items.push_back({order_key, static_cast<uint32_t>(names.size()),
                               static_cast<uint32_t>(name.size()), type, dots});
    names.append(name);
    // The NUL lets fstatat take the name where it lies.
    names += '\0';
  }

  std::string_view name_of(const Item& item) const { return listing_->name_of(item); }

  // Fetches the entry's own status (links not followed) once; false when it is gone. Only the
  // name's status: a file is opened by the keyword scan alone, after every other test passed.
  bool stat_of(Item& item) {
    // Only success is remembered; after a failure the next call tries again.
    if (item.stated) return true;
    if (listing_->fd < 0) return false;
    struct stat status;
    if (fstatat(listing_->fd, listing_->c_name(item), &status,
                AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
      return false;
    }
    item.stated = true;
    item.mode = status.st_mode;
    item.owner = status.st_uid;
    item.size = status.st_size;
    // Some file systems leave the type out of their directory records; it is filled in from the
    // mode.
    if (item.type == DT_UNKNOWN) item.type = IFTODT(status.st_mode);
    return true;
  }

  // Whether the directory `name` is where a pseudo file system is mounted. The directory's own
  // status is fetched only for a name that some mount point has.
  bool is_mount_point(std::string_view name) {
    if (!mounts_.has_name(name)) return false;
    if (!dir_stated_) {
      if (listing_->fd < 0 || fstat(listing_->fd, &dir_status_) != 0) return false;
      dir_stated_ = true;
    }
    return mounts_.is_mount_point(dir_status_.st_dev, dir_status_.st_ino, name);
  }

  uint8_t base_attribute(Item& item) {
    // The cached value leaves out the read-only bit, which attribute() adds when it is wanted.
    if (item.has_attribute) return item.attribute;
    if (item.type == DT_UNKNOWN && !item.dots) stat_of(item);
    std::string_view name = name_of(item);
    uint8_t attribute = 0;
    if (item.type == DT_DIR) {
      attribute = kDirectory;
      if (!item.dots && is_mount_point(name)) attribute |= kSystem;
    } else if (item.type == DT_REG) {
      attribute = kArchive;
    } else {
      // Links, devices, sockets and entries whose type could not be found out all count as system.
      attribute = kSystem;
    }
    if (!item.dots && name.starts_with('.')) attribute |= kHidden;
    item.attribute = attribute;
    item.has_attribute = true;
    return attribute;
  }

  void finish() {
    if (listing_->fd >= 0) close(listing_->fd);
    // finish() runs at the end of the search and again in the destructor; -1 keeps the second run
    // from closing a descriptor number that may have been reused.
    listing_->fd = -1;
    std::string().swap(listing_->names);
    // Swapping with an empty vector gives the memory back, which clear() would not. Pointers from
    // find() are invalid from here on.
    std::vector<Item>().swap(listing_->items);
    listing_->first_sorted = 0;
    listing_->delivered = static_cast<std::size_t>(-1);
  }

  std::shared_ptr<HostListing> listing_;
  uint8_t mask_;
  const PseudoMounts& mounts_;
  bool dir_stated_ = false;
  struct stat dir_status_ {};
  std::size_t index_ = static_cast<std::size_t>(-1);
};

}  // namespace

HostListing::Item* HostListing::find(std::string_view name) {
  // The entry just delivered is the likeliest to be asked for. This is also the only way a dot
  // entry is found, as those lie outside the sorted range.
  if (delivered < items.size() && name_of(items[delivered]) == name) return &items[delivered];
  auto sorted = items.begin() + static_cast<std::ptrdiff_t>(first_sorted);
  auto at =
      std::lower_bound(sorted, items.end(), name,
                       [this](const Item& item, std::string_view n) { return name_of(item) < n; });
  if (at == items.end() || name_of(*at) != name) return nullptr;
  return &*at;
}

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
    // In "proc /proc proc rw 0 0" the third field is the type. A line with fewer fields leaves it
    // empty, matches no type and is skipped.
    if (std::find(std::begin(kPseudoTypes), std::end(kPseudoTypes), fields[2]) ==
        std::end(kPseudoTypes)) {
      continue;
    }
    std::string path = unescape(fields[1]);
    std::size_t slash = path.rfind('/');
    // The root itself has no parent directory in which a search could meet its name.
    if (path.size() < 2 || slash == std::string::npos) continue;
    paths_.push_back(path);
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat status;
    // The parent's status is taken, not the mount point's, because a search knows the directory it
    // reads and the entry's name. For /proc that is the root's device and inode with the name
    // "proc".
    if (fstatat(AT_FDCWD, parent.c_str(), &status, AT_NO_AUTOMOUNT) == 0) {
      places_.push_back({status.st_dev, status.st_ino, path.substr(slash + 1)});
    }
  }
}

bool PseudoMounts::has_name(std::string_view name) const {
  return std::any_of(places_.begin(), places_.end(),
                     [name](const Place& place) { return place.name == name; });
}

bool PseudoMounts::is_mount_point(dev_t device, ino_t inode, std::string_view name) const {
  return std::any_of(places_.begin(), places_.end(), [&](const Place& place) {
    // Inode numbers repeat from one file system to another, so the device must match too.
    return place.device == device && place.inode == inode && place.name == name;
  });
}

uint16_t start_host_search(int dir_fd, bool with_dots, std::string_view pattern, uint8_t mask,
                           const PseudoMounts& mounts, FoundEntry& entry,
                           std::shared_ptr<HostListing>& listing) {
  // The search owns `dir_fd` from here on: on an error, or when nothing matches, its destructor
  // closes the descriptor and `listing` stays as it was.
  auto search = std::make_unique<HostSearch>(dir_fd, mask, mounts);
  uint16_t status_code = search->read(with_dots, pattern);
  if (status_code == 0) status_code = search->next(entry);
  if (status_code == 0) {
    listing = search->listing();
    entry.search = std::move(search);
  }
  return status_code;
}

}  // namespace pwk
