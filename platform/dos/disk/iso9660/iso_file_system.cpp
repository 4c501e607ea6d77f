// An ISO 9660 volume's directories, entries and files behind the interface of a disk's file
// system, its damages told by their DOS errors.
#include "platform/dos/disk/iso9660/iso_file_system.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/disk/iso9660/iso_file.h"
#include "platform/shared/cp437.h"

namespace pwk {
namespace {

// Adapts IsoImage, IsoEntry and IsoFile to the interfaces of a disk's file system. The file system
// hands out the root directory, a directory lists itself when constructed and then makes its
// children and files, and each IsoError becomes a DOS code on the way out. The image is shared by
// the file system and its directories, while a file only refers to its directory's entry.
class IsoDiskFile : public DiskFile {
 public:
  IsoDiskFile(const IsoImage& image, const IsoEntry& entry) : file_(image, entry) {}
  uint32_t read(uint8_t* destination, uint32_t count, uint16_t& error) override {
    IsoError failure = IsoError::kNone;
    const uint32_t done = file_.read(destination, count, failure);
    error = dos_error_for(failure);
    return done;
  }

 private:
  IsoFile file_;
};

class IsoDiskDirectory : public DiskDirectory {
 public:
  // Lists `directory` of `image`.
  IsoDiskDirectory(std::shared_ptr<const IsoImage> image, IsoDirectory directory)
      : image_(std::move(image)), directory_(std::move(directory)) {
    // An error does not mean an empty listing: the entries decoded before the damage stay, and
    // error() tells of it beside them.
    error_ = dos_error_for(image_->list(directory_, entries_));
  }

  std::size_t size() const override { return entries_.size(); }
  const DiskEntry& entry(std::size_t index) const override { return entries_[index]; }
  uint16_t error() const override { return error_; }
  bool medium_read_only() const override { return true; }

  uint16_t enter(std::size_t index, std::unique_ptr<DiskDirectory>& child) const override {
    IsoDirectory within;
    if (const IsoError error = image_->enter(directory_, entries_[index], within);
        error != IsoError::kNone) {
      return dos_error_for(error);
    }
    // The child shares the image and takes its own IsoDirectory, so it does not depend on this
    // directory living on. When enter fails, `child` is left as it was.
    child = std::make_unique<IsoDiskDirectory>(image_, std::move(within));
    return 0;
  }

  // The file holds its entry, which stands here as long as the directory does.
  DiskFile& open(std::size_t index, DiskFileRoom& room) const override {
    return room.hold<IsoDiskFile>(*image_, entries_[index]);
  }

 private:
  std::shared_ptr<const IsoImage> image_;
  IsoDirectory directory_;
  // Filled once in the constructor and not changed afterwards, because open files refer to its
  // elements.
  std::vector<IsoEntry> entries_;
  uint16_t error_ = 0;
};

class IsoFileSystem : public DiskFileSystem {
 public:
  explicit IsoFileSystem(std::shared_ptr<const IsoImage> image) : image_(std::move(image)) {}

  std::unique_ptr<DiskDirectory> root() const override {
    // Each call reads and decodes the root's records again; nothing is cached here.
    return std::make_unique<IsoDiskDirectory>(image_, image_->root());
  }
  int64_t disk_free() const override { return image_->disk_free(); }
  int64_t disk_size() const override { return image_->disk_size(); }
  std::string description() const override {
    // interchange_level walks the directory tree anew on each call, so this text costs reads of
    // the image. A result may be: ISO 9660 level 2, Joliet level 3, label "GAMES".
    std::string text = "ISO 9660 level " + std::to_string(image_->interchange_level());
    if (image_->rock_ridge()) text += ", Rock Ridge";
    if (image_->joliet_level() != 0) text += ", Joliet level " + std::to_string(image_->joliet_level());
    return text + ", label \"" + cp437_quoted_to_utf8(image_->label()) + "\"";
  }

 private:
  std::shared_ptr<const IsoImage> image_;
};

}  // namespace

std::shared_ptr<const DiskFileSystem> iso_file_system(std::shared_ptr<const IsoImage> image) {
  return std::make_shared<IsoFileSystem>(std::move(image));
}

}  // namespace pwk
