// The host search: one listing per directory, sorted, with the status of the entry at hand
// fetched lazily, its directories entered and its files opened or queued beneath it.
#include "platform/dos/folder/host_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/dos/beneath_open.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/folder/host_errors.h"
#include "platform/dos/folder/host_files.h"
#include "platform/dos/folder/host_listing.h"
#include "platform/dos/folder/host_path.h"
#include "platform/dos/folder/queued_file.h"
#include "platform/shared/coarse_clock.h"

namespace pwk {
namespace {

// The error of a file whose folder was lost: for want of descriptors, worth telling; else the
// folder has left the drive, and the file is passed over as the folder is.
uint16_t lost_folder_error(const HostDir& dir) {
  return dir.lost_error != 0 ? dir.lost_error : kErrorNoLongerListed;
}

class HostSearch : public DirectorySearch {
 public:
  HostSearch(std::shared_ptr<FolderContext> context, std::shared_ptr<HostDir> dir, uint8_t mask)
      : context_(std::move(context)), dir_(std::move(dir)), mask_(mask) {}
  ~HostSearch() override { finish(); }

  // Lists the directory; a DOS error code when reading it failed, or "no more files" when
  // `keep_listing` stopped it between two reads or it was found elsewhere once it was read. Where
  // the keyword search asks, everything in a directory on a kernel pseudo file system is a system
  // entry: that of a search that starts on one is looked at here; below it, the walk reaches
  // another such file system only through its mount point, which is a system entry itself.
  uint16_t read(bool with_dots, std::string_view pattern, const ListingCheck& keep_listing,
                int64_t opened_us) {
    if (with_dots) {
      for (std::string_view dots : {".", ".."}) {
        if (fits_pattern(dots, pattern)) listing_.add(dots, DT_DIR);
      }
    }
    first_sorted_ = listing_.items.size();
    on_pseudo_file_system_ = !(mask_ & kSystem) && dir_->parent && dir_->parent->drive_root &&
                             dir_->identify() && context_->mounts.is_pseudo_device(dir_->device);
    std::string relative;
    HostListingAhead* const ahead = pattern == "*.*" ? placed_ahead(relative) : nullptr;
    if (ahead && ahead->take(relative, dir_->device, dir_->inode, listing_)) return 0;
    const uint16_t status =
        read_listing(dir_->fd, context_->listing_buffer, sizeof context_->listing_buffer, pattern,
                     listing_, keep_listing);
    if (status != 0) return status;
    if (!dir_->listed_in_place(opened_us)) {
      return dir_->lost_error != 0 ? dir_->lost_error : kErrorNoMoreFiles;
    }
    listing_.sort_from(first_sorted_);
    if (ahead) ahead->queue_below(relative, listing_, first_sorted_);
    return 0;
  }

  // A directory that gave its descriptor up goes on only while it is still itself, and one that
  // has moved goes on no further.
  uint16_t next(FoundEntry& entry) override {
    if (!finished_ && dir_->fd < 0) context_->open_dirs.fd_of(*dir_);
    if (!finished_ && dir_->in_place(coarse_now_ms())) {
      if (next_image_folder(entry)) return 0;
      while (++index_ < listing_.items.size()) {
        current_ = Current{};
        image_.reset();
        if (mask_delivers(mask_, base_attribute())) {
          entry.name.assign(listing_.name_of(listing_.items[index_]));
          return 0;
        }
        if (next_image_folder(entry)) return 0;
      }
    }
    const uint16_t error = dir_->lost_error;
    finish();
    return error != 0 ? context_->session->fail(error) : kErrorNoMoreFiles;
  }

  uint8_t attribute(uint8_t bits) override {
    ListedName* item = current();
    if (!item) return 0;
    if (at_image_folder()) return image_folder_attribute() & bits;
    uint8_t attribute = base_attribute();
    if ((bits & kReadOnly) && item->type == DT_REG && fetch_status() &&
        (current_.mode & 0222) == 0) {
      attribute |= kReadOnly;
    }
    return attribute & bits;
  }

  int64_t size() override {
    ListedName* item = current();
    return item && !at_image_folder() && item->type == DT_REG && fetch_status() ? current_.size : 0;
  }

  uint16_t status_error() override {
    ListedName* item = current();
    return item && !at_image_folder() && item->type == DT_REG && !fetch_status() ? current_.status_error : 0;
  }

  uint16_t search_within(uint8_t attributes, FoundEntry& into,
                         const ListingCheck& keep_listing) override {
    ListedName* item = current();
    if (item && at_image_folder()) {
      return image_->search_folder(image_folder_, attributes, into, keep_listing);
    }
    if (!item || is_dots() || !(base_attribute() & kDirectory)) {
      return context_->session->fail(kErrorPathNotFound);
    }
    auto child =
        std::make_shared<HostDir>(dir_, std::string(listing_.name_of(*item)), Links::kRefused, -1);
    const int64_t now = coarse_now_ms();
    const int64_t opened_us = fine_now_us();
    if (child->anchored_length != HostDir::kUnanchored) {
      // Opened at its place, it is where the walk found it when its listing is taken.
      child->fd = child->open_anchored(kDirFlags, context_->anchored_path);
    } else if (const int dir_fd = dir_->in_place(now) ? context_->open_dirs.fd_of(*dir_) : -1;
               dir_fd >= 0) {
      child->fd = open_beneath(dir_fd, listing_.c_name(*item), kDirFlags, Links::kRefused);
    } else {
      return context_->session->fail(lost_folder_error(*dir_));
    }
    if (child->fd < 0) {
      const int host_errno = errno;
      if (host_errno == ENOENT || host_errno == ENOTDIR) dir_->doubt_place(now);
      return context_->session->fail(dos_error(host_errno, Sought::kDirectory));
    }
    child->placed_ms = now;
    context_->open_dirs.opened(*child);
    return start_host_search(context_, std::move(child), true, "*.*", attributes, into,
                             keep_listing, opened_us);
  }

  int open_for_reading() override {
    DosSession& session = *context_->session;
    ListedName* item = current();
    if (!item || at_image_folder()) return session.fail_file(kErrorFileNotFound);
    if (!dir_->in_place(coarse_now_ms())) return session.fail_file(lost_folder_error(*dir_));
    if (!fetch_status()) return session.fail_file(current_.status_error);
    // Only a regular file is opened: a link, a device or a FIFO never is, also when the entry
    // became one since it was listed. What was opened is checked once more all the same. What
    // DOS would open no more than a directory is denied, as it is there.
    if (!S_ISREG(current_.mode)) {
      return session.fail_file(item->type == DT_REG ? kErrorNoLongerListed : kErrorAccessDenied);
    }
    const int dir_fd = context_->open_dirs.fd_of(*dir_);
    if (dir_fd < 0) return session.fail_file(lost_folder_error(*dir_));
    uint16_t error = 0;
    int64_t size = 0;
    const int fd = open_regular_file(dir_fd, listing_.c_name(*item),
                                     may_keep_atime(current_.owner, context_->user), error, size);
    if (fd < 0) return session.fail_file(error);
    return session.add_file(std::make_unique<HostFile>(fd, size));
  }

  // Its files go to reading threads by name, through queued_directory.
  std::unique_ptr<QueuedFile> queue_for_reading() override { return nullptr; }

  // The files are reached by reading threads beneath a copy of the anchor's descriptor, which
  // lives as long as the threads need it. Made once, for the first file of the directory.
  std::shared_ptr<const QueuedDirectory> queued_directory() override {
    if (queued_directory_ || no_queued_directory_) return queued_directory_;
    no_queued_directory_ = true;
    // Longer paths are read by the main flow, through the directory's own descriptor.
    if (dir_->anchored_length > kLongestQueuedPath || !dir_->identify()) return nullptr;
    QueuedDirectoryPlace place;
    HostDir& anchor = dir_->anchor_of(&place.relative);
    if (!anchor.reading_copy()) return nullptr;
    place.base = anchor.reading_base;
    place.host_path = host_path_of(*dir_, context_->path_names);
    place.device = dir_->device;
    place.inode = dir_->inode;
    place.serial = ++context_->queued_dirs;
    place.user = context_->user;
    queued_directory_ = queue_host_directory(std::move(place));
    no_queued_directory_ = false;
    return queued_directory_;
  }

  // Listed ahead beneath the same copy of the anchor's descriptor that queued files are read
  // beneath, made before the reading threads start.
  std::shared_ptr<ListingAhead> list_ahead() override {
    if (dir_->anchored_length == HostDir::kUnanchored) return nullptr;
    std::string relative;
    HostDir& anchor = dir_->anchor_of(&relative);
    if (!anchor.reading_copy()) return nullptr;
    if (!context_->listing_ahead) {
      context_->listing_ahead =
          std::make_shared<HostListingAhead>(anchor, anchor.reading_base, context_->mounts);
    }
    if (!context_->listing_ahead->starts_at(anchor)) return nullptr;
    // The directories before the entry at hand are walked already.
    if (!on_pseudo_file_system_) {
      context_->listing_ahead->queue_below(relative, listing_, std::max(first_sorted_, index_ + 1));
    }
    return context_->listing_ahead;
  }

  void host_path(std::string& path) override {
    if (current() && at_image_folder()) return image_->host_path(image_folder_, path);
    const std::string_view name = current() ? listing_.name_of(*current()) : std::string_view();
    if (!dir_path_) {
      std::string dir_path = host_path_of(*dir_, context_->path_names);
      // The directory's own path is kept while it is short: kept at every depth, the paths would
      // take room that grows with the square of the depth.
      if (dir_path.size() > kKeptPathLength) {
        path = std::move(dir_path);
        append_name(path, name);
        return;
      }
      dir_path_ = std::make_unique<const std::string>(std::move(dir_path));
    }
    path.assign(*dir_path_);
    append_name(path, name);
  }

 private:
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
  static constexpr std::size_t kLongestQueuedPath = 3072;

  // The listing ahead this directory's listing may be taken from, with the directory's path
  // below its anchor: where the directory has its place, its identity, and no pseudo file system
  // under it.
  HostListingAhead* placed_ahead(std::string& relative) {
    HostListingAhead* const ahead = context_->listing_ahead.get();
    if (!ahead || on_pseudo_file_system_ || dir_->anchored_length == HostDir::kUnanchored ||
        !dir_->identify()) {
      return nullptr;
    }
    return ahead->starts_at(dir_->anchor_of(&relative)) ? ahead : nullptr;
  }

  ListedName* current() {
    return index_ < listing_.items.size() ? &listing_.items[index_] : nullptr;
  }
  // "." and ".." stand before the sorted names.
  bool is_dots() const { return index_ < first_sorted_; }

  // Fetches the status of the entry at hand (links not followed) once; false, with the DOS
  // error in current_.status_error, when it cannot be had. Only the name's status: a file is
  // opened by the keyword scan alone, after every other test passed.
  bool fetch_status() {
    if (current_.stated) return true;
    if (current_.status_error != 0) return false;
    ListedName& item = listing_.items[index_];
    const int dir_fd = context_->open_dirs.fd_of(*dir_);
    struct stat status;
    const int failure = dir_fd < 0 ? 0 : status_at(dir_fd, listing_.c_name(item), status);
    if (dir_fd < 0 || failure != 0) {
      current_.status_error = dir_fd < 0 ? lost_folder_error(*dir_) : dos_error(failure);
      return false;
    }
    current_.stated = true;
    current_.mode = status.st_mode;
    current_.owner = status.st_uid;
    current_.size = status.st_size;
    if (item.type == DT_UNKNOWN) item.type = IFTODT(status.st_mode);
    return true;
  }

  static constexpr std::size_t kImageFile = static_cast<std::size_t>(-1);

  // Whether the entry at hand is a folder of the image its file holds, delivered after the file.
  bool at_image_folder() const { return image_ && image_folder_ != kImageFile; }
  uint8_t image_folder_attribute() {
    return is_dots() || !listing_.name_of(listing_.items[index_]).starts_with('.')
               ? kDirectory
               : kDirectory | kHidden;
  }

  // Moves to the next folder of the image that the entry at hand holds: false when there is
  // none left, or it holds no image.
  bool next_image_folder(FoundEntry& entry) {
    if (!image_ || image_folder_ + 1 >= image_->folders()) return false;
    ++image_folder_;
    entry.name.assign(listing_.name_of(listing_.items[index_]));
    entry.name += image_->folder_suffix(image_folder_);
    return true;
  }

  // Where images are searched as folders, opens the entry at hand, a regular file, as one:
  // whether it holds an image. A file that cannot be opened is no image, and tells why when it
  // is opened to be read; but one that cannot be for want of descriptors may be one, and is a
  // folder that cannot be listed.
  bool open_image() {
    if (!context_->images) return false;
    const int dir_fd = context_->open_dirs.fd_of(*dir_);
    if (dir_fd < 0) return false;
    uint16_t error = 0;
    int64_t size = 0;
    const int fd = open_regular_file(dir_fd, listing_.c_name(listing_.items[index_]), true, error,
                                     size);
    std::string path;
    if (fd < 0 && error != kErrorTooManyOpenFiles) return false;
    host_path(path);
    image_folder_ = kImageFile;
    if (fd < 0) {
      image_ = std::make_unique<UnreadableImage>(context_->session, error, std::move(path));
    } else {
      image_ = context_->images->open(dir_fd, fd, static_cast<uint64_t>(size), std::move(path));
    }
    return image_ != nullptr;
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
    const ListedName& item = listing_.items[index_];
    const bool dots = is_dots();
    if (item.type == DT_UNKNOWN && !dots) fetch_status();
    std::string_view name = listing_.name_of(item);
    uint8_t attribute = 0;
    if (item.type == DT_DIR) {
      attribute = kDirectory;
      if (!dots && (on_pseudo_file_system_ || is_mount_point(name))) attribute |= kSystem;
    } else if (item.type == DT_REG && !on_pseudo_file_system_) {
      // An image searched as folders is, as a file, a system file: listed by name, and
      // searched by keyword only through the files of its folders.
      attribute = open_image() ? kArchive | kSystem : kArchive;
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
    listing_ = Listing{};
    index_ = 0;
    current_ = Current{};
    image_.reset();
    HostDir* parent = dir_->parent.get();
    if (dir_->fd >= 0 && parent && parent->fd < 0 && !parent->lost) {
      context_->open_dirs.reopen_from_child(*parent, dir_->fd);
    }
    dir_->close_descriptor();
  }

  // The context outlives the directories, which give their descriptors up through it.
  // The small fields stand together at the end: a deep tree holds a search for every level.
  std::shared_ptr<FolderContext> context_;
  std::shared_ptr<HostDir> dir_;
  Listing listing_;
  std::size_t first_sorted_ = 0;
  // The directory's host path, once asked, when it is short; apart, since most folders are
  // never asked it.
  std::unique_ptr<const std::string> dir_path_;
  std::shared_ptr<const QueuedDirectory> queued_directory_;
  // The image that the entry at hand holds, open while its folders are delivered, and the one
  // of them at hand (kImageFile while it is the file).
  std::unique_ptr<MetImage> image_;
  std::size_t image_folder_ = kImageFile;
  std::size_t index_ = static_cast<std::size_t>(-1);
  Current current_;
  uint8_t mask_;
  bool on_pseudo_file_system_ = false;
  bool no_queued_directory_ = false;
  bool finished_ = false;
};

}  // namespace

uint16_t start_host_search(const std::shared_ptr<FolderContext>& context,
                           std::shared_ptr<HostDir> dir, bool with_dots, std::string_view pattern,
                           uint8_t mask, FoundEntry& entry, const ListingCheck& keep_listing,
                           int64_t opened_us) {
  auto search = std::make_unique<HostSearch>(context, std::move(dir), mask);
  const uint16_t read = search->read(with_dots, pattern, keep_listing, opened_us);
  return context->session->begin_search(std::move(search), read, entry);
}

}  // namespace pwk
