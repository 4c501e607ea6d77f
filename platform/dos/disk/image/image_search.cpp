// The search of a disk image's directory over its entries as they stand on disk.
#include "platform/dos/disk/image/image_search.h"

#include "platform/dos/disk/image/image_open_file.h"
#include "platform/dos/disk/image/image_queued_file.h"
#include "platform/dos/dos_path.h"
#include "platform/shared/cp437.h"

namespace pwk {
namespace {

// An 8.3 name with a separator in it, or none at all, cannot be written in a DOS path (nor in
// the host's name of the file), and is left out as the host search leaves out such names.
bool is_writable_name(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/") == std::string_view::npos;
}

class ImageSearch : public DirectorySearch {
 public:
  ImageSearch(std::shared_ptr<DosSession> session, std::shared_ptr<const DiskDirectory> directory,
              std::string host_path, uint8_t mask)
      : session_(std::move(session)),
        directory_(std::move(directory)),
        host_path_(std::move(host_path)),
        mask_(mask),
        medium_read_only_(directory_->medium_read_only()) {}

  // Takes the listing, asking `keep_listing` once it is read. A directory that can be read only
  // in part delivers the entries before the damage, and then fails as a disk does.
  uint16_t read(std::string_view pattern, const ListingCheck& keep_listing) {
    pattern_ = pattern;
    end_error_ = directory_->error();
    if (keep_listing && !keep_listing()) return kErrorNoMoreFiles;
    return 0;
  }

  uint16_t next(FoundEntry& entry) override {
    while (directory_ && ++index_ < directory_->size()) {
      const DiskEntry& found = directory_->entry(index_);
      if (!mask_delivers(mask_, found.attribute) || !is_writable_name(found.name)) continue;
      cp437_name_ = cp437_to_utf8(found.name);
      if (!fits_pattern(cp437_name_, pattern_)) continue;
      entry.name = cp437_name_;
      return 0;
    }
    const uint16_t error = end_error_ != 0 ? end_error_ : kErrorNoMoreFiles;
    directory_.reset();
    return session_->fail(error);
  }

  uint8_t attribute(uint8_t bits) override {
    const DiskEntry* found = current();
    return found ? found->attribute & bits : 0;
  }
  bool medium_read_only() override { return medium_read_only_; }

  int64_t size() override {
    const DiskEntry* found = current();
    return found && !(found->attribute & kDirectory) ? static_cast<int64_t>(found->size) : 0;
  }

  uint16_t status_error() override { return 0; }

  uint16_t search_within(uint8_t attributes, FoundEntry& into,
                         const ListingCheck& keep_listing) override {
    const DiskEntry* found = current();
    if (!found || !(found->attribute & kDirectory) || is_dots(found->name)) {
      return session_->fail(kErrorPathNotFound);
    }
    std::unique_ptr<DiskDirectory> child;
    if (const uint16_t error = directory_->enter(index_, child)) return session_->fail(error);
    std::string path;
    host_path(path);
    return start_image_search(session_, std::move(child), std::move(path), "*.*", attributes, into,
                              keep_listing);
  }

  int open_for_reading() override {
    if (!is_file(current())) return session_->fail_file(kErrorFileNotFound);
    return session_->add_file(std::make_unique<ImageOpenFile>(directory_, index_));
  }

  void host_path(std::string& path) override {
    path.assign(host_path_);
    path += '/';
    if (const DiskEntry* found = current()) path += found->long_name;
  }

  std::unique_ptr<QueuedFile> queue_for_reading() override {
    if (!is_file(current())) return nullptr;
    std::string path;
    host_path(path);
    return std::make_unique<ImageQueuedFile>(directory_, index_, std::move(path));
  }

 private:
  const DiskEntry* current() const {
    return directory_ && index_ < directory_->size() ? &directory_->entry(index_) : nullptr;
  }
  static bool is_file(const DiskEntry* entry) {
    return entry && !(entry->attribute & (kDirectory | kVolumeLabel));
  }

  std::shared_ptr<DosSession> session_;
  std::shared_ptr<const DiskDirectory> directory_;  // let go once its entries are delivered
  std::string host_path_;                           // the directory's, without a closing "/"
  uint8_t mask_;
  bool medium_read_only_;
  std::string pattern_;
  uint16_t end_error_ = 0;  // what the listing stopped at, told once its entries are delivered
  std::size_t index_ = static_cast<std::size_t>(-1);
  std::string cp437_name_;
};

}  // namespace

uint16_t start_image_search(std::shared_ptr<DosSession> session,
                            std::shared_ptr<const DiskDirectory> directory, std::string host_path,
                            std::string_view pattern, uint8_t mask, FoundEntry& entry,
                            const ListingCheck& keep_listing) {
  DosSession& searches = *session;
  auto search = std::make_unique<ImageSearch>(std::move(session), std::move(directory),
                                              std::move(host_path), mask);
  const uint16_t read = search->read(pattern, keep_listing);
  return searches.begin_search(std::move(search), read, entry);
}

}  // namespace pwk
