// Host directory search: one listing per directory, sorted, with the status of the entry at
// hand fetched lazily, directories opened by their paths beneath their drive's root and left when
// they move, and a bounded number of directory descriptors whatever the depth.
#include "platform/dos/host/host_directory_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_path.h"
#include "platform/dos/host/host_drives.h"
#include "platform/dos/host/host_files.h"
#include "platform/shared/coarse_clock.h"

namespace pwk {
namespace {

constexpr std::string_view kPseudoTypes[] = {
    "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
    "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
    "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
// Paths below an anchor up to this long are opened in one go; the host takes up to 4,095 bytes.
constexpr std::size_t kLongestAnchoredPath = 4000;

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

// Whether the directory open at `fd` is `dir` as it was known.
bool is_same_dir(int fd, const HostDir& dir) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_dev == dir.device && status.st_ino == dir.inode;
}

// The status of `name` in the directory open at `dir_fd`, no link followed: 0, or errno.
int status_at(int dir_fd, const char* name, struct stat& status) {
  int result;
  do result = fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

bool is_out_of_descriptors(int host_errno) {
  return host_errno == EMFILE || host_errno == ENFILE;
}

// The DOS error for a failed open or status of an entry that the listing delivered: one that is
// gone, or has become something else since (a link, a file where a directory was), is not there.
uint16_t listed_entry_error(int host_errno, uint16_t gone) {
  switch (host_errno) {
    case ENOENT:
      return gone;
    case ELOOP:
    case ENOTDIR:
    case EXDEV:
      return kErrorPathNotFound;
    default:
      return dos_error(host_errno);
  }
}

// The error of a file whose folder was lost: for want of descriptors, worth telling; else the
// folder has left the drive, and the file is passed over as the folder is.
uint16_t lost_folder_error(const HostDir& dir) {
  return dir.lost_error != 0 ? dir.lost_error : kErrorAccessDenied;
}

// Whether a file of `owner` may be opened without changing its access time, for `user`: the
// kernel allows it for the file's owner, and for root.
bool may_keep_atime(uid_t owner, uid_t user) {
  return owner == user || user == 0;
}

void append_name(std::string& path, std::string_view name) {
  if (name.empty()) return;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

// What the files queued from one directory share: the copy of its anchor's descriptor they are
// opened beneath, the directory's path below it and its host path, and a number no other
// directory of the run has.
struct QueuedDir {
  std::shared_ptr<const DescriptorCopy> base;
  std::string relative;  // "" for the anchor itself
  std::string host_path;
  uint64_t serial;
};

// The directory a reading thread opened last: the files of one directory come one after another,
// and each is then reached by its name alone rather than by its path, which spares the kernel
// walking the same folders for every file. It is opened again by its path after kPlaceCheckMs,
// so that a folder that has moved is left soon. Nothing in it needs a destructor, so that a
// thread registers none when it starts (which takes memory): the descriptor goes with the
// thread's own table of descriptors when it ends, and where the host refuses the thread a table
// of its own, it stays open, in the room the descriptors found at start keep for each thread.
struct ThreadDirectory {
  uint64_t serial = 0;  // of the QueuedDir it is open for; 0 for none
  int fd = -1;
  uint16_t error = 0;  // why it could not be opened
  int64_t opened_ms = 0;
};

thread_local ThreadDirectory thread_directory;

// The descriptor of `dir` in this thread; -1, with the DOS error in `error`, when it cannot be
// opened.
int thread_directory_fd(const QueuedDir& dir, uint16_t& error) {
  ThreadDirectory& open = thread_directory;
  const int64_t now = coarse_now_ms();
  if (open.serial != dir.serial || now - open.opened_ms >= HostDir::kPlaceCheckMs) {
    if (open.fd >= 0) close(open.fd);
    open.fd = dir.relative.empty() ? fcntl(dir.base->fd, F_DUPFD_CLOEXEC, 0)
                                   : open_beneath(dir.base->fd, dir.relative.c_str(),
                                                  O_RDONLY | O_DIRECTORY, Links::kRefused);
    // A folder no longer at its path has left the drive, and its files are passed over.
    open.error = open.fd >= 0                   ? 0
                 : is_out_of_descriptors(errno) ? kErrorTooManyOpenFiles
                                                : kErrorAccessDenied;
    open.serial = dir.serial;
    open.opened_ms = now;
  }
  error = open.error;
  return open.fd;
}

// A file for a reading thread: opened by its name in its directory, which the thread opens
// beneath the copy of its anchor's descriptor; read in full blocks, its failures its own. Its
// status, open, reads and close allocate nothing.
class HostQueuedFile : public QueuedFile {
 public:
  HostQueuedFile(std::shared_ptr<const QueuedDir> dir, std::string_view name, uid_t user)
      : dir_(std::move(dir)), name_(name), user_(user) {}
  ~HostQueuedFile() override { close(); }

  uint16_t status(uint8_t& attribute, int64_t& size) override {
    uint16_t error = 0;
    dir_fd_ = thread_directory_fd(*dir_, error);
    if (dir_fd_ < 0) return error;
    struct stat status;
    if (const int failure = status_at(dir_fd_, name_.c_str(), status); failure != 0) {
      return listed_entry_error(failure, kErrorFileNotFound);
    }
    regular_ = S_ISREG(status.st_mode);
    attribute = regular_ ? kArchive : kSystem;
    if (regular_ && (status.st_mode & 0222) == 0) attribute |= kReadOnly;
    size = regular_ ? status.st_size : 0;
    owner_ = status.st_uid;
    return 0;
  }
  uint16_t open() override {
    // Only what was a regular file when its status was fetched is opened, and only if it is one
    // still.
    if (!regular_) return kErrorAccessDenied;
    uint16_t error = 0;
    fd_ = open_regular_file(dir_fd_, name_.c_str(), may_keep_atime(owner_, user_),
                            kErrorFileNotFound, error, size_);
    return fd_ < 0 ? error : 0;
  }
  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override {
    return read_full_block(fd_, destination, count, size_, position_, error);
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string host_path() const override {
    std::string path = dir_->host_path;
    if (!path.empty() && path.back() != '/') path += '/';
    return path += name_;
  }

 private:
  std::shared_ptr<const QueuedDir> dir_;
  std::string name_;
  int dir_fd_ = -1;  // the directory's descriptor in the reading thread, once the status is asked
  uid_t user_;
  uid_t owner_ = 0;
  bool regular_ = false;
  int fd_ = -1;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

class HostSearch : public DirectorySearch {
 public:
  HostSearch(std::shared_ptr<HostContext> context, std::shared_ptr<HostDir> dir, uint8_t mask)
      : context_(std::move(context)), dir_(std::move(dir)), mask_(mask) {}
  ~HostSearch() override { finish(); }

  // Lists the directory; a DOS error code when reading it failed, or "no more files" when the
  // listing check stopped it between two reads. Where the keyword search asks, everything in a
  // directory on a kernel pseudo file system is a system entry: that of a search that starts on
  // one is looked at here; below it, the walk reaches another such file system only through its
  // mount point, which is a system entry itself.
  uint16_t read(bool with_dots, std::string_view pattern) {
    if (with_dots) {
      for (std::string_view dots : {".", ".."}) {
        if (fits_pattern(dots, pattern)) add(dots, DT_DIR);
      }
    }
    first_sorted_ = items_.size();
    char* const buffer = context_->listing_buffer;
    const bool every_name = pattern == "*.*";
    for (bool first = true;; first = false) {
      const ssize_t length = getdents64(dir_->fd, buffer, sizeof context_->listing_buffer);
      if (length < 0 && errno == EINTR) continue;
      if (length < 0) return dos_error(errno);
      if (length == 0) break;
      // Room at once for what the first read delivers, which is all of most directories: each
      // record holds its name with a zero byte after it, and takes at least 24 bytes.
      if (first) {
        items_.reserve(items_.size() + static_cast<std::size_t>(length) / 24);
        names_.reserve(names_.size() + static_cast<std::size_t>(length));
      }
      for (ssize_t at = 0; at < length;) {
        const auto* record = reinterpret_cast<const dirent64*>(buffer + at);
        at += record->d_reclen;
        // The name's length and whether it holds a backslash, in one pass.
        const char* const text = record->d_name;
        std::size_t size = 0;
        bool backslash = false;
        for (; text[size] != '\0'; ++size) backslash |= text[size] == '\\';
        const std::string_view name(text, size);
        if (backslash || name == "." || name == "..") continue;
        if (every_name || fits_pattern(name, pattern)) add(name, record->d_type);
      }
      if (!listing_goes_on()) return kErrorNoMoreFiles;
    }
    std::sort(items_.begin() + static_cast<std::ptrdiff_t>(first_sorted_), items_.end(),
              [this](const Item& a, const Item& b) {
                if (a.order_key != b.order_key) return a.order_key < b.order_key;
                return name_of(a) < name_of(b);
              });
    on_pseudo_file_system_ = !(mask_ & kSystem) && dir_->parent && dir_->parent->drive_root &&
                             dir_->identify() && context_->mounts.is_pseudo_device(dir_->device);
    return 0;
  }

  // A directory that gave its descriptor up goes on only while it is still itself, and one that
  // has moved goes on no further.
  uint16_t next(FoundEntry& entry) override {
    if (!finished_ && dir_->fd < 0) context_->open_dirs.fd_of(*dir_);
    if (!finished_ && dir_->in_place(coarse_now_ms())) {
      while (++index_ < items_.size()) {
        current_ = Current{};
        if (mask_delivers(mask_, base_attribute())) {
          entry.name.assign(name_of(items_[index_]));
          return 0;
        }
      }
    }
    const uint16_t error = dir_->lost_error;
    finish();
    return error != 0 ? context_->fail(error) : kErrorNoMoreFiles;
  }

  uint8_t attribute(uint8_t bits) override {
    Item* item = current();
    if (!item) return 0;
    uint8_t attribute = base_attribute();
    if ((bits & kReadOnly) && item->type == DT_REG && fetch_status() &&
        (current_.mode & 0222) == 0) {
      attribute |= kReadOnly;
    }
    return attribute & bits;
  }

  int64_t size() override {
    Item* item = current();
    return item && item->type == DT_REG && fetch_status() ? current_.size : 0;
  }

  uint16_t status_error() override {
    Item* item = current();
    return item && item->type == DT_REG && !fetch_status() ? current_.status_error : 0;
  }

  uint16_t search_within(uint8_t attributes, FoundEntry& into) override {
    Item* item = current();
    if (!item || is_dots() || !(base_attribute() & kDirectory)) {
      return context_->fail(kErrorPathNotFound);
    }
    auto child = std::make_shared<HostDir>(dir_, std::string(name_of(*item)), Links::kRefused, -1);
    const int64_t now = coarse_now_ms();
    if (child->anchored_length != HostDir::kUnanchored) {
      // Opened at its place, it is where the walk found it when its listing is taken.
      child->fd = child->open_anchored(kDirFlags, context_->anchored_path);
    } else if (const int dir_fd = dir_->in_place(now) ? context_->open_dirs.fd_of(*dir_) : -1;
               dir_fd >= 0) {
      child->fd = open_beneath(dir_fd, c_name(*item), kDirFlags, Links::kRefused);
    } else {
      return context_->fail(lost_folder_error(*dir_));
    }
    if (child->fd < 0) return context_->fail(listed_entry_error(errno, kErrorPathNotFound));
    child->placed_ms = now;
    context_->open_dirs.opened(*child);
    return start_host_search(context_, std::move(child), true, "*.*", attributes, into);
  }

  int open_for_reading(uint8_t) override {
    Item* item = current();
    if (!item) return context_->fail_file(kErrorFileNotFound);
    if (!dir_->in_place(coarse_now_ms())) return context_->fail_file(lost_folder_error(*dir_));
    if (!fetch_status()) return context_->fail_file(current_.status_error);
    // Only a regular file is opened: a link, a device or a FIFO never is, also when the entry
    // became one since it was listed. What was opened is checked once more all the same.
    if (!S_ISREG(current_.mode)) return context_->fail_file(kErrorAccessDenied);
    const int dir_fd = context_->open_dirs.fd_of(*dir_);
    if (dir_fd < 0) return context_->fail_file(lost_folder_error(*dir_));
    uint16_t error = 0;
    int64_t size = 0;
    const int fd =
        open_regular_file(dir_fd, c_name(*item), may_keep_atime(current_.owner, context_->user),
                          kErrorFileNotFound, error, size);
    if (fd < 0) return context_->fail_file(error);
    context_->files.push_back({fd, size});
    return fd;
  }

  // The file is reached by a reading thread beneath a copy of its anchor's descriptor, which
  // lives as long as the queued files need it. What the files of this directory share is made
  // once, with the first of them.
  std::unique_ptr<QueuedFile> queue_for_reading(uint8_t) override {
    Item* item = current();
    if (!item || !queued_dir()) return nullptr;
    return std::make_unique<HostQueuedFile>(queued_dir_, name_of(*item), context_->user);
  }

  void host_path(std::string& path) override {
    const std::string_view name = current() ? name_of(*current()) : std::string_view();
    if (dir_path_.empty()) {
      std::string dir_path = dir_host_path();
      // The directory's own path is kept while it is short: kept at every depth, the paths would
      // take room that grows with the square of the depth.
      if (dir_path.size() > kKeptPathLength) {
        path = std::move(dir_path);
        append_name(path, name);
        return;
      }
      dir_path_ = std::move(dir_path);
    }
    path.assign(dir_path_);
    append_name(path, name);
  }

 private:
  // One name of the listing. A folder of a million files holds a million of these: what only the
  // entry at hand needs is kept in `current_` instead.
  struct Item {
    uint64_t order_key;  // the name's first 8 bytes, big-endian: most names sort by it alone
    uint32_t offset;
    uint8_t length;  // the host's names have at most 255 bytes
    uint8_t type;    // DT_ of the listing, filled from the status when the listing has none
  };
  static_assert(sizeof(Item) == 16);

  // What is known of the entry at hand.
  struct Current {
    bool has_attribute = false;
    uint8_t attribute = 0;  // directory, hidden, system, archive
    bool stated = false;
    uint16_t status_error = 0;  // why its status could not be fetched
    mode_t mode = 0;
    uid_t owner = 0;
    int64_t size = 0;
  };

  static constexpr std::size_t kKeptPathLength = 1024;
  // Longer paths are read by the main flow, through the directory's own descriptor.
  static constexpr std::size_t kLongestQueuedPath = 3072;

  // What the files queued from this directory share; null when its path below its anchor is too
  // long, or the anchor has no descriptor to copy.
  const std::shared_ptr<const QueuedDir>& queued_dir() {
    if (queued_dir_ || no_queued_dir_) return queued_dir_;
    no_queued_dir_ = true;
    if (dir_->anchored_length > kLongestQueuedPath) return queued_dir_;
    auto dir = std::make_shared<QueuedDir>();
    HostDir& anchor = dir_->anchor_of(&dir->relative);
    if (!anchor.reading_copy()) return queued_dir_;
    dir->base = anchor.reading_base;
    dir->host_path = dir_host_path();
    dir->serial = ++context_->queued_dirs;
    queued_dir_ = std::move(dir);
    no_queued_dir_ = false;
    return queued_dir_;
  }

  // The host path of the directory, from its drive's root down.
  std::string dir_host_path() const {
    std::vector<std::string_view>& names = context_->path_names;
    names.clear();
    std::size_t length = 0;
    for (const HostDir* dir = dir_.get(); dir; dir = dir->parent.get()) {
      names.push_back(dir->name);
      length += dir->name.size() + 1;
    }
    std::string path;
    path.reserve(length);
    for (auto name = names.rbegin(); name != names.rend(); ++name) append_name(path, *name);
    return path;
  }

  Item* current() { return index_ < items_.size() ? &items_[index_] : nullptr; }
  // "." and ".." stand before the sorted names.
  bool is_dots() const { return index_ < first_sorted_; }

  void add(std::string_view name, uint8_t type) {
    uint64_t order_key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      order_key = order_key << 8 | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    }
    items_.push_back(
        {order_key, static_cast<uint32_t>(names_.size()), static_cast<uint8_t>(name.size()), type});
    names_.append(name);
    names_ += '\0';
  }

  std::string_view name_of(const Item& item) const {
    return std::string_view(names_).substr(item.offset, item.length);
  }
  const char* c_name(const Item& item) const { return names_.c_str() + item.offset; }

  // Fetches the status of the entry at hand (links not followed) once; false, with the DOS
  // error in current_.status_error, when it cannot be had. Only the name's status: a file is
  // opened by the keyword scan alone, after every other test passed.
  bool fetch_status() {
    if (current_.stated) return true;
    if (current_.status_error != 0) return false;
    Item& item = items_[index_];
    const int dir_fd = context_->open_dirs.fd_of(*dir_);
    struct stat status;
    const int failure = dir_fd < 0 ? 0 : status_at(dir_fd, c_name(item), status);
    if (dir_fd < 0 || failure != 0) {
      current_.status_error =
          dir_fd < 0 ? lost_folder_error(*dir_) : listed_entry_error(failure, kErrorFileNotFound);
      return false;
    }
    current_.stated = true;
    current_.mode = status.st_mode;
    current_.owner = status.st_uid;
    current_.size = status.st_size;
    if (item.type == DT_UNKNOWN) item.type = IFTODT(status.st_mode);
    return true;
  }

  // Whether the directory `name` is where a pseudo file system is mounted. The directory's own
  // identity is fetched only for a name that some mount point has.
  bool is_mount_point(std::string_view name) {
    if (!context_->mounts.has_name(name)) return false;
    if (!dir_->identified && (context_->open_dirs.fd_of(*dir_) < 0 || !dir_->identify())) {
      return false;
    }
    return context_->mounts.is_mount_point(dir_->device, dir_->inode, name);
  }

  // The attribute of the entry at hand that the listing gives.
  uint8_t base_attribute() {
    if (current_.has_attribute) return current_.attribute;
    const Item& item = items_[index_];
    const bool dots = is_dots();
    if (item.type == DT_UNKNOWN && !dots) fetch_status();
    std::string_view name = name_of(item);
    uint8_t attribute = 0;
    if (item.type == DT_DIR) {
      attribute = kDirectory;
      if (!dots && (on_pseudo_file_system_ || is_mount_point(name))) attribute |= kSystem;
    } else if (item.type == DT_REG && !on_pseudo_file_system_) {
      attribute = kArchive;
    } else {
      attribute = kSystem;
    }
    if (!dots && name.starts_with('.')) attribute |= kHidden;
    current_.attribute = attribute;
    current_.has_attribute = true;
    return attribute;
  }

  // The listing is let go and the directory gives its descriptor up; a directory above that
  // gave its own up takes it again through "..", which is cheaper than by its path.
  void finish() {
    if (finished_) return;
    finished_ = true;
    std::string().swap(names_);
    std::vector<Item>().swap(items_);
    index_ = 0;
    current_ = Current{};
    HostDir* parent = dir_->parent.get();
    if (dir_->fd >= 0 && parent && parent->fd < 0 && !parent->lost) {
      context_->open_dirs.reopen_from_child(*parent, dir_->fd);
    }
    dir_->close_descriptor();
  }

  // The context outlives the directories, which give their descriptors up through it.
  std::shared_ptr<HostContext> context_;
  std::shared_ptr<HostDir> dir_;
  uint8_t mask_;
  std::string names_;  // every name of the directory, each closed by a zero byte
  std::vector<Item> items_;
  std::size_t first_sorted_ = 0;
  bool on_pseudo_file_system_ = false;
  std::string dir_path_;  // the directory's host path, once asked, when it is short
  std::shared_ptr<const QueuedDir> queued_dir_;
  bool no_queued_dir_ = false;
  std::size_t index_ = static_cast<std::size_t>(-1);
  Current current_;
  bool finished_ = false;
};

std::size_t anchored_length_below(const HostDir& parent, std::string_view name) {
  if (parent.anchor) return name.size();
  if (parent.anchored_length == HostDir::kUnanchored) return HostDir::kUnanchored;
  const std::size_t length =
      parent.anchored_length + (parent.anchored_length != 0 && !name.empty()) + name.size();
  return length <= kLongestAnchoredPath ? length : HostDir::kUnanchored;
}

}  // namespace

HostDir::HostDir(std::shared_ptr<HostDir> parent_dir, std::string dir_name, Links dir_links,
                 int dir_fd)
    : drive_root(false),
      parent(std::move(parent_dir)),
      name(std::move(dir_name)),
      links(dir_links),
      fd(dir_fd),
      anchor(false),
      anchored_length(anchored_length_below(*parent, name)) {}

HostDir::HostDir(std::string path, int root_fd)
    : drive_root(true),
      name(std::move(path)),
      links(Links::kRefused),
      fd(root_fd),
      anchor(true),
      anchored_length(0) {}

HostDir::~HostDir() {
  if (drive_root && fd >= 0) close(fd);
  close_descriptor();
  // A long chain of directories nobody else holds goes one at a time, not by recursion.
  std::shared_ptr<HostDir> above = std::move(parent);
  while (above && above.use_count() == 1) above = std::move(above->parent);
}

void HostDir::close_descriptor() {
  if (fd < 0 || drive_root) return;
  if (counted_by) counted_by->forget(*this);
  close(fd);
  fd = -1;
}

DescriptorCopy::~DescriptorCopy() {
  if (fd >= 0) close(fd);
}

bool HostDir::reading_copy() {
  if (!reading_base && fd >= 0) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) reading_base = std::make_shared<const DescriptorCopy>(copy);
  }
  return reading_base != nullptr;
}

bool HostDir::identify() {
  if (identified) return true;
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return false;
  device = status.st_dev;
  inode = status.st_ino;
  identified = true;
  return true;
}

// The path is written from its end, each name before the one below it.
HostDir& HostDir::anchor_of(std::string* path) {
  if (path) path->assign(anchored_length, '/');
  std::size_t end = anchored_length;
  HostDir* at = this;
  for (; !at->anchor; at = at->parent.get()) {
    if (!path || at->name.empty()) continue;
    if (end < anchored_length) --end;  // the "/" after it
    end -= at->name.size();
    path->replace(end, at->name.size(), at->name);
  }
  return *at;
}

int HostDir::open_anchored(int flags, std::string& path) {
  const HostDir& from = anchor_of(&path);
  return open_beneath(from.fd, path.c_str(), flags, Links::kRefused);
}

bool HostDir::found_in_place(int64_t now_ms) {
  placed_ms = now_ms;
  if (!identify()) return true;
  std::string path;
  const int found = open_anchored(O_PATH | O_DIRECTORY, path);
  const int host_errno = errno;
  if (found >= 0) {
    const bool same = is_same_dir(found, *this);
    close(found);
    // The directories above it are then where they were found too.
    for (HostDir* above = parent.get(); same && !above->anchor; above = above->parent.get()) {
      above->placed_ms = now_ms;
    }
    if (same) return true;
  }
  lost = true;
  if (found < 0 && is_out_of_descriptors(host_errno)) lost_error = kErrorTooManyOpenFiles;
  return false;
}

// The root itself, and a start reached through a link, are anchors.
void anchor_search_start(HostDir& start) {
  if (start.anchored_length != 0 && start.anchored_length != HostDir::kUnanchored &&
      start.identify()) {
    std::string path;
    const int found = start.open_anchored(O_PATH | O_DIRECTORY, path);
    const bool as_named = found >= 0 && is_same_dir(found, start);
    if (found >= 0) close(found);
    if (as_named) {
      start.placed_ms = coarse_now_ms();
      return;
    }
  }
  start.anchor = true;
}

int OpenDirectories::fd_of(HostDir& dir) {
  if (dir.fd < 0 && !dir.drive_root && !dir.lost) reopen(dir);
  dir.last_use = ++clock_;
  return dir.fd;
}

void OpenDirectories::opened(HostDir& dir) {
  dir.counted_by = this;
  dir.last_use = ++clock_;
  held_.push_back(&dir);
  if (held_.size() <= limit_) return;
  auto oldest = std::min_element(held_.begin(), held_.end(), [&dir](HostDir* a, HostDir* b) {
    return a != &dir && (b == &dir || a->last_use < b->last_use);
  });
  // It is taken again later only as the directory it is now.
  HostDir& given_up = **oldest;
  given_up.identify();
  given_up.close_descriptor();
}

void OpenDirectories::forget(HostDir& dir) {
  dir.counted_by = nullptr;
  held_.erase(std::find(held_.begin(), held_.end(), &dir));
}

void OpenDirectories::reopen_from_child(HostDir& dir, int child_fd) {
  if (!dir.identified) return;
  int fd;
  do fd = openat(child_fd, "..", kDirFlags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  if (!is_same_dir(fd, dir)) {
    close(fd);
    return;
  }
  dir.fd = fd;
  opened(dir);
}

// Opens `dir` again by its path beneath its anchor; one whose path is too long for that, beneath
// the nearest directory above it that holds its descriptor, each directory on the way by its own
// name and rule for links. Every one must be the directory it was, or it (and on the long way,
// those below it) are lost.
void OpenDirectories::reopen(HostDir& dir) {
  auto lose = [](HostDir& lost, int host_errno) {
    lost.lost = true;
    if (is_out_of_descriptors(host_errno)) lost.lost_error = kErrorTooManyOpenFiles;
  };
  if (dir.anchored_length != HostDir::kUnanchored) {
    std::string path;
    const int fd = dir.identified ? dir.open_anchored(kDirFlags, path) : -1;
    const int host_errno = errno;
    if (fd < 0 || !is_same_dir(fd, dir)) {
      if (fd >= 0) close(fd);
      lose(dir, fd < 0 ? host_errno : 0);
      return;
    }
    dir.fd = fd;
    dir.placed_ms = coarse_now_ms();
    opened(dir);
    return;
  }
  std::vector<HostDir*> closed;
  HostDir* open = &dir;
  while (open && open->fd < 0 && !open->lost) {
    closed.push_back(open);
    open = open->parent.get();
  }
  for (auto at = closed.rbegin(); at != closed.rend(); ++at) {
    HostDir& next = **at;
    const int fd = open && !open->lost && open->fd >= 0
                       ? open_beneath(open->fd, next.name.c_str(), kDirFlags, next.links)
                       : -1;
    const int host_errno = errno;
    if (fd < 0 || !next.identified || !is_same_dir(fd, next)) {
      if (fd >= 0) close(fd);
      for (auto lost = at; lost != closed.rend(); ++lost) lose(**lost, fd < 0 ? host_errno : 0);
      return;
    }
    next.fd = fd;
    opened(next);
    open = &next;
  }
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
    if (std::find(std::begin(kPseudoTypes), std::end(kPseudoTypes), fields[2]) ==
        std::end(kPseudoTypes)) {
      continue;
    }
    std::string path = unescape(fields[1]);
    struct stat status;
    if (fstatat(AT_FDCWD, path.c_str(), &status, AT_NO_AUTOMOUNT) == 0) {
      devices_.push_back(status.st_dev);
    }
    std::size_t slash = path.rfind('/');
    if (path.size() < 2 || slash == std::string::npos) continue;
    paths_.push_back(path);
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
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
    return place.device == device && place.inode == inode && place.name == name;
  });
}

bool PseudoMounts::is_pseudo_device(dev_t device) const {
  return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

uint16_t start_host_search(const std::shared_ptr<HostContext>& context,
                           std::shared_ptr<HostDir> dir, bool with_dots, std::string_view pattern,
                           uint8_t mask, FoundEntry& entry) {
  auto search = std::make_unique<HostSearch>(context, std::move(dir), mask);
  uint16_t status = search->read(with_dots, pattern);
  if (status == 0) status = search->next(entry);
  if (status != 0) return context->fail(status);
  entry.search = std::move(search);
  return 0;
}

}  // namespace pwk
