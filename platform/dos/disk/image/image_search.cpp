// The search of a disk image's directory over its entries as they stand on disk.
#include "platform/dos/disk/image/image_search.h"

#include "platform/dos/disk/image/image_open_file.h"
#include "platform/dos/disk/image/image_queued_directory.h"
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
  ImageSearch(std::shared_ptr<ImageSearches> searches,
              std::shared_ptr<const DiskDirectory> directory,
              std::shared_ptr<const DirectoryFiles> files, std::string host_path, uint8_t mask)
      : searches_(std::move(searches)),
        session_(*searches_->session),
        directory_(std::move(directory)),
        files_(std::move(files)),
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
    return session_.fail(error);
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
      return session_.fail(kErrorPathNotFound);
    }
    std::shared_ptr<const DiskDirectory> child;
    std::shared_ptr<const DirectoryFiles> files;
    uint16_t error = 0;
    ImageListingAhead* const ahead = searches_->listing_ahead.get();
    if (!ahead || !ahead->take(*directory_, index_, child, error, files)) {
      std::unique_ptr<DiskDirectory> listed;
      error = directory_->enter(index_, listed);
      child = std::move(listed);
      if (child && ahead) ahead->queue_below(child, 0);
    }
    if (error != 0) return session_.fail(error);
    std::string path;
    host_path(path);
    return start_image_search(searches_, std::move(child), std::move(files), std::move(path), "*.*",
                              attributes, into, keep_listing);
  }

  int open_for_reading() override {
    if (!is_file(current())) return session_.fail_file(kErrorFileNotFound);
    return session_.add_file(std::make_unique<ImageOpenFile>(directory_, index_));
  }

  void host_path(std::string& path) override {
    path.assign(host_path_);
    path += '/';
    if (const DiskEntry* found = current()) path += found->long_name;
  }

  // Its files go to reading threads by name, through queued_directory.
  std::unique_ptr<QueuedFile> queue_for_reading() override { return nullptr; }

  // Made once, for the first file of the directory, over its files indexed by name; none where
  // two of them have one name (a damaged directory), whose files the walk then reads itself.
  std::shared_ptr<const QueuedDirectory> queued_directory() override {
    if (queued_directory_ || no_queued_directory_ || !directory_) return queued_directory_;
    no_queued_directory_ = true;
    if (!files_) {
      auto files = std::make_shared<DirectoryFiles>();
      if (!files->index(*directory_)) return nullptr;
      files_ = std::move(files);
    }
    queued_directory_ = std::make_shared<ImageQueuedDirectory>(directory_, host_path_, files_);
    no_queued_directory_ = false;
    return queued_directory_;
  }

  // The subdirectories the walk will enter are listed ahead from now on, the ones after the entry
  // at hand first: those before it are walked already.
  std::shared_ptr<ListingAhead> list_ahead() override {
    if (!directory_ || !searches_->lists_ahead) return nullptr;
    if (!searches_->listing_ahead) {
      searches_->listing_ahead =
          std::make_shared<ImageListingAhead>([mask = mask_](const DiskEntry& entry) {
            return (entry.attribute & kDirectory) && mask_delivers(mask, entry.attribute) &&
                   is_writable_name(entry.name) && !is_dots(entry.name);
          });
    }
    searches_->listing_ahead->queue_below(directory_, index_ + 1);
    return searches_->listing_ahead;
  }

 private:
  const DiskEntry* current() const {
    return directory_ && index_ < directory_->size() ? &directory_->entry(index_) : nullptr;
  }
  static bool is_file(const DiskEntry* entry) {
    return entry && !(entry->attribute & (kDirectory | kVolumeLabel));
  }

  std::shared_ptr<ImageSearches> searches_;
  DosSession& session_;
  std::shared_ptr<const DiskDirectory> directory_;  // let go once its entries are delivered
  std::shared_ptr<const DirectoryFiles> files_;     // once the threads read them
  std::string host_path_;                           // the directory's, without a closing "/"
  uint8_t mask_;
  bool medium_read_only_;
  std::string pattern_;
  uint16_t end_error_ = 0;  // what the listing stopped at, told once its entries are delivered
  std::size_t index_ = static_cast<std::size_t>(-1);
  std::string cp437_name_;
  std::shared_ptr<const QueuedDirectory> queued_directory_;
  bool no_queued_directory_ = false;
};

}  // namespace

uint16_t start_image_search(std::shared_ptr<ImageSearches> searches,
                            std::shared_ptr<const DiskDirectory> directory,
                            std::shared_ptr<const DirectoryFiles> files, std::string host_path,
                            std::string_view pattern, uint8_t mask, FoundEntry& entry,
                            const ListingCheck& keep_listing) {
  DosSession& session = *searches->session;
  auto search = std::make_unique<ImageSearch>(std::move(searches), std::move(directory),
                                              std::move(files), std::move(host_path), mask);
  const uint16_t read = search->read(pattern, keep_listing);
  return session.begin_search(std::move(search), read, entry);
}

}  // namespace pwk
