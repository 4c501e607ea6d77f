// Disk images as volumes: the image opened once, its directories found and searched entry by
// entry as DOS delivers them, its files read in the main flow and queued for reading threads.
#include "platform/dos/disk/image/disk_image_volume.h"

#include <optional>
#include <vector>

#include "platform/dos/disk/fat/fat_file.h"
#include "platform/dos/disk/image_mapping.h"
#include "platform/dos/dos_path.h"
#include "platform/shared/cp437.h"

namespace pwk {
namespace {

// An 8.3 name with a separator in it, or none at all, cannot be written in a DOS path (nor in
// the host's name of the file), and is left out as the host search leaves out such names.
bool is_writable_name(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/") == std::string_view::npos;
}

bool is_dots(std::string_view name) {
  return name == "." || name == "..";
}

// A file of the image open through the DOS file services.
class ImageFile : public VolumeFile {
 public:
  ImageFile(std::shared_ptr<const FatImage> image, const FatEntry& entry)
      : image_(std::move(image)), file_(*image_, entry) {}

  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override {
    FatError failure = FatError::kNone;
    const uint32_t done = file_.read(destination, count, failure);
    error = dos_error_for(failure);
    return done;
  }
  uint16_t close() override { return 0; }

 private:
  std::shared_ptr<const FatImage> image_;
  FatFile file_;
};

// A file of the image for a reading thread: its status is the entry's, and its reads share
// nothing with other threads but the image's descriptor. Its status, open, reads and close
// allocate nothing.
class ImageQueuedFile : public QueuedFile {
 public:
  ImageQueuedFile(std::shared_ptr<const FatImage> image, const FatEntry& entry,
                  std::string host_path)
      : image_(std::move(image)), host_path_(std::move(host_path)) {
    entry_.attribute = entry.attribute;
    entry_.size = entry.size;
    entry_.first_cluster = entry.first_cluster;
  }

  uint16_t status(uint8_t& attribute, int64_t& size) override {
    attribute = entry_.attribute;
    size = entry_.size;
    return 0;
  }
  uint16_t open() override {
    file_.emplace(*image_, entry_);
    return 0;
  }
  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override {
    FatError failure = FatError::kNone;
    const uint32_t done = file_ ? file_->read(destination, count, failure) : 0;
    error = file_ ? dos_error_for(failure) : kErrorInvalidHandle;
    return done;
  }
  void close() override { file_.reset(); }
  std::string host_path() const override { return host_path_; }

 private:
  std::shared_ptr<const FatImage> image_;
  FatEntry entry_{};  // its attribute, size and first cluster
  std::string host_path_;
  std::optional<FatFile> file_;
};

// The search of one directory of the image, over its entries as they stand on disk.
class ImageSearch : public DirectorySearch {
 public:
  ImageSearch(std::shared_ptr<const FatImage> image, std::shared_ptr<DosSession> session,
              FatDirectory directory, std::string host_path, uint8_t mask)
      : image_(std::move(image)),
        session_(std::move(session)),
        directory_(std::move(directory)),
        host_path_(std::move(host_path)),
        mask_(mask) {}

  // Lists the directory, asking `keep_listing` once it is read. A directory that can be read
  // only in part delivers the entries before the damage, and then fails as a disk does.
  uint16_t read(std::string_view pattern, const ListingCheck& keep_listing) {
    pattern_ = pattern;
    end_error_ = dos_error_for(image_->list(directory_, entries_));
    if (keep_listing && !keep_listing()) return kErrorNoMoreFiles;
    return 0;
  }

  uint16_t next(FoundEntry& entry) override {
    while (++index_ < entries_.size()) {
      const FatEntry& found = entries_[index_];
      if (!mask_delivers(mask_, found.attribute) || !is_writable_name(found.name)) continue;
      cp437_name_ = cp437_to_utf8(found.name);
      if (!fits_pattern(cp437_name_, pattern_)) continue;
      entry.name = cp437_name_;
      return 0;
    }
    const uint16_t error = end_error_ != 0 ? end_error_ : kErrorNoMoreFiles;
    std::vector<FatEntry>().swap(entries_);
    return session_->fail(error);
  }

  uint8_t attribute(uint8_t bits) override {
    const FatEntry* found = current();
    return found ? found->attribute & bits : 0;
  }

  int64_t size() override {
    const FatEntry* found = current();
    return found && !(found->attribute & kDirectory) ? found->size : 0;
  }

  uint16_t status_error() override { return 0; }

  uint16_t search_within(uint8_t attributes, FoundEntry& into,
                         const ListingCheck& keep_listing) override;

  int open_for_reading() override {
    const FatEntry* found = current();
    if (!found || (found->attribute & (kDirectory | kVolumeLabel))) {
      return session_->fail_file(kErrorFileNotFound);
    }
    return session_->add_file(std::make_unique<ImageFile>(image_, *found));
  }

  void host_path(std::string& path) override {
    path.assign(host_path_);
    path += '/';
    if (const FatEntry* found = current()) path += found->long_name;
  }

  std::unique_ptr<QueuedFile> queue_for_reading() override {
    const FatEntry* found = current();
    if (!found || (found->attribute & (kDirectory | kVolumeLabel))) return nullptr;
    std::string path;
    host_path(path);
    return std::make_unique<ImageQueuedFile>(image_, *found, std::move(path));
  }

 private:
  const FatEntry* current() const { return index_ < entries_.size() ? &entries_[index_] : nullptr; }

  std::shared_ptr<const FatImage> image_;
  std::shared_ptr<DosSession> session_;
  FatDirectory directory_;
  std::string host_path_;  // the directory's, without a closing "/"
  uint8_t mask_;
  std::string pattern_;
  std::vector<FatEntry> entries_;
  uint16_t end_error_ = 0;  // what the listing stopped at, told once its entries are delivered
  std::size_t index_ = static_cast<std::size_t>(-1);
  std::string cp437_name_;
};

uint16_t start_image_search(std::shared_ptr<const FatImage> image,
                            std::shared_ptr<DosSession> session, FatDirectory directory,
                            std::string host_path, std::string_view pattern, uint8_t mask,
                            FoundEntry& entry, const ListingCheck& keep_listing) {
  DosSession& failures = *session;
  auto search = std::make_unique<ImageSearch>(std::move(image), std::move(session),
                                              std::move(directory), std::move(host_path), mask);
  uint16_t status = search->read(pattern, keep_listing);
  if (status == 0) status = search->next(entry);
  if (status != 0) return failures.fail(status);
  entry.search = std::move(search);
  return 0;
}

uint16_t ImageSearch::search_within(uint8_t attributes, FoundEntry& into,
                                    const ListingCheck& keep_listing) {
  const FatEntry* found = current();
  if (!found || !(found->attribute & kDirectory) || is_dots(found->name)) {
    return session_->fail(kErrorPathNotFound);
  }
  FatDirectory child;
  if (const FatError error = image_->enter(directory_, *found, child); error != FatError::kNone) {
    return session_->fail(dos_error_for(error));
  }
  std::string path;
  host_path(path);
  return start_image_search(image_, session_, std::move(child), std::move(path), "*.*", attributes,
                            into, keep_listing);
}

}  // namespace

DiskImageVolume::DiskImageVolume(std::string mapping, std::shared_ptr<DosSession> session)
    : mapping_(std::move(mapping)), session_(std::move(session)) {}

const std::shared_ptr<const FatImage>& DiskImageVolume::image() {
  if (!opened_) {
    opened_ = true;
    std::unique_ptr<FatImage> image = open_fat_image(mapping_, reason_);
    if (image) {
      // mtools reaches a partition by its first byte.
      host_root_ = image_mapping(mapping_).file;
      if (image->partition() != 0) host_root_ += "@@" + std::to_string(image->volume_start());
      host_root_ += "::";
      image_ = std::move(image);
    }
  }
  return image_;
}

bool DiskImageVolume::ready() {
  return image() != nullptr;
}

std::string DiskImageVolume::fault(char letter) {
  if (ready()) return "";
  return "The disk image " + mapping_ + " that drive " + std::string(1, letter) +
         ": stands for cannot be searched: " + reason_ + ".";
}

uint16_t DiskImageVolume::find_dir(DirNames& names, FatDirectory& directory,
                                   std::string& host_path) {
  if (!ready()) return kErrorNotReady;
  const FatImage& fat = *image();
  directory = fat.root();
  host_path = host_root_;
  std::vector<FatEntry> entries;
  for (std::string& name : names) {
    // A directory read only in part is searched as far as it goes.
    fat.list(directory, entries);
    const FatEntry* found = nullptr;
    for (const FatEntry& entry : entries) {
      if ((entry.attribute & kDirectory) && !(entry.attribute & kVolumeLabel) &&
          !is_dots(entry.name) && same_name_ignoring_case(cp437_to_utf8(entry.name), name)) {
        found = &entry;
        break;
      }
    }
    if (!found) return kErrorPathNotFound;
    FatDirectory child;
    if (const FatError error = fat.enter(directory, *found, child); error != FatError::kNone) {
      return dos_error_for(error);
    }
    name = cp437_to_utf8(found->name);
    host_path += '/';
    host_path += found->long_name;
    directory = std::move(child);
  }
  return 0;
}

uint16_t DiskImageVolume::find_directory(DirNames& names) {
  FatDirectory directory;
  std::string host_path;
  return find_dir(names, directory, host_path);
}

uint16_t DiskImageVolume::find_first(DirNames& names, std::string_view pattern, uint8_t attributes,
                                     FoundEntry& entry, const ListingCheck& keep_listing) {
  FatDirectory directory;
  std::string host_path;
  if (const uint16_t error = find_dir(names, directory, host_path)) return error;
  return start_image_search(image(), session_, std::move(directory), std::move(host_path), pattern,
                            attributes, entry, keep_listing);
}

int64_t DiskImageVolume::disk_free() {
  return ready() ? image()->disk_free() : -1;
}

int64_t DiskImageVolume::disk_size() {
  return ready() ? image()->disk_size() : -1;
}

}  // namespace pwk
