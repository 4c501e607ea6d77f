// A FAT volume's directories, entries and files behind the interface of a disk's file system,
// its damages told by their DOS errors.
#include "platform/dos/disk/fat/fat_file_system.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/disk/fat/fat_file.h"
#include "platform/dos/dos_constants.h"
#include "platform/shared/cp437.h"

namespace pwk {
namespace {

// Turns the FatError of a read into the DOS code the interface speaks of; `error` is set on each
// call, to 0 when the read went well.
class FatDiskFile : public DiskFile {
 public:
  FatDiskFile(const FatImage& image, const FatEntry& entry) : file_(image, entry) {}
  uint32_t read(uint8_t* destination, uint32_t count, uint16_t& error) override {
    FatError failure = FatError::kNone;
    const uint32_t done = file_.read(destination, count, failure);
    error = dos_error_for(failure);
    return done;
  }

 private:
  FatFile file_;
};

// The directory is listed once, on construction, and its entries do not change afterwards, so
// indexes and the references entry gives out hold as long as the object does.
class FatDiskDirectory : public DiskDirectory {
 public:
  // Lists `directory` of `image`.
  FatDiskDirectory(std::shared_ptr<const FatImage> image, FatDirectory directory)
      : image_(std::move(image)), directory_(std::move(directory)) {
    // A constructor returns nothing, so the outcome of the listing is kept for error to report.
    error_ = dos_error_for(image_->list(directory_, entries_));
  }

  std::size_t size() const override { return entries_.size(); }
  const DiskEntry& entry(std::size_t index) const override { return entries_[index]; }
  uint16_t error() const override { return error_; }
  bool medium_read_only() const override { return false; }

  // On an error `child` is left as it was. A return of 0 says only that the directory could be
  // entered: the child lists itself when constructed, and damage met there is told by its own
  // error.
  uint16_t enter(std::size_t index, std::unique_ptr<DiskDirectory>& child) const override {
    FatDirectory within;
    if (const FatError error = image_->enter(directory_, entries_[index], within);
        error != FatError::kNone) {
      return dos_error_for(error);
    }
    child = std::make_unique<FatDiskDirectory>(image_, std::move(within));
    return 0;
  }

  // The file keeps a plain reference to the image, not a share in it, so something else, such as
  // this directory, must hold the image while the file is in use.
  DiskFile& open(std::size_t index, DiskFileRoom& room) const override {
    return room.hold<FatDiskFile>(*image_, entries_[index]);
  }

 private:
  std::shared_ptr<const FatImage> image_;
  FatDirectory directory_;
  std::vector<FatEntry> entries_;
  uint16_t error_ = 0;
};

class FatFileSystem : public DiskFileSystem {
 public:
  explicit FatFileSystem(std::shared_ptr<const FatImage> image) : image_(std::move(image)) {}

  // Each call lists the root anew; the directory shares the image and so may outlive this object.
  std::unique_ptr<DiskDirectory> root() const override {
    return std::make_unique<FatDiskDirectory>(image_, image_->root());
  }
  int64_t disk_free() const override { return image_->disk_free(); }
  int64_t disk_size() const override { return image_->disk_size(); }
  std::string description() const override;

 private:
  std::shared_ptr<const FatImage> image_;
};

// The volume label as DOS shows it: the root directory's label entry, its eleven bytes without
// the padding.
std::string FatFileSystem::description() const {
  static const char* const kTypes[] = {"FAT12", "FAT16", "FAT32"};
  // The names are picked by the type's numeric value, so their order must follow that of the
  // enumeration.
  std::string text = kTypes[static_cast<int>(image_->layout().type)];
  std::vector<FatEntry> entries;
  // The listing's error is not passed on; the text is made from the entries it delivered.
  image_->list(image_->root(), entries);
  for (const FatEntry& entry : entries) {
    if (!(entry.attribute & kVolumeLabel) || (entry.attribute & kDirectory)) continue;
    std::string label = entry.name;
    // entry_of puts a dot after the eight name bytes, which a label does not have: "BACKUPDISK1"
    // arrives as "BACKUPDI.SK1" and loses the dot at index 8.
    if (label.size() > 9 && label[8] == '.') label.erase(8, 1);
    return text + ", label \"" + cp437_quoted_to_utf8(label) + "\"";
  }
  return text + ", no label";
}

}  // namespace

std::shared_ptr<const DiskFileSystem> fat_file_system(std::shared_ptr<const FatImage> image) {
  return std::make_shared<FatFileSystem>(std::move(image));
}

}  // namespace pwk
