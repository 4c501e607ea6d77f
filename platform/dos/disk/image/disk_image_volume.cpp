// Disk images as volumes: the image opened once, its directories found from the root by the
// names typed, and their searches started.
#include "platform/dos/disk/image/disk_image_volume.h"

#include <utility>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/image/disk_image.h"
#include "platform/dos/disk/image/image_search.h"
#include "platform/dos/disk/image_mapping.h"
#include "platform/dos/dos_path.h"
#include "platform/shared/cp437.h"

namespace pwk {
namespace {

class DiskImageVolume : public Volume {
 public:
  DiskImageVolume(std::string mapping, std::shared_ptr<DosSession> session, int most_handles)
      : mapping_(std::move(mapping)),
        searches_(std::make_shared<ImageSearches>(std::move(session), true)),
        most_handles_(most_handles) {}

  bool ready() override { return disk() != nullptr; }

  std::string fault(char letter) override {
    if (ready()) return "";
    return "The disk image " + mapping_ + " that drive " + std::string(1, letter) +
           ": stands for cannot be searched: " + reason_ + ".";
  }

  uint16_t find_directory(DirNames& names) override {
    std::unique_ptr<DiskDirectory> directory;
    std::string host_path;
    return find_dir(names, directory, host_path);
  }

  uint16_t find_first(DirNames& names, std::string_view pattern, uint8_t attributes,
                      FoundEntry& entry, const ListingCheck& keep_listing) override {
    std::unique_ptr<DiskDirectory> directory;
    std::string host_path;
    if (const uint16_t error = find_dir(names, directory, host_path)) return error;
    return start_image_search(searches_, std::move(directory), nullptr, std::move(host_path),
                              pattern, attributes, entry, keep_listing);
  }

  int64_t disk_free() override { return ready() ? disk()->disk_free() : -1; }
  int64_t disk_size() override { return ready() ? disk()->disk_size() : -1; }

  std::vector<std::string> report() override {
    return describe_disk_image(image_, ready(), reason_);
  }

 private:
  // The image's file system, opened at the first call; null when it cannot be.
  const std::shared_ptr<const DiskFileSystem>& disk() {
    if (!opened_) {
      opened_ = true;
      const ImageMapping mapping = image_mapping(mapping_);
      // What names no image is opened all the same, for the reason it is none.
      if (mapping.fault.empty() &&
          open_disk_image(mapping.file.empty() ? mapping_ : mapping.file, mapping.partition,
                          most_handles_, image_, reason_)) {
        disk_ = image_.file_system;
      } else if (!mapping.fault.empty()) {
        reason_ = mapping.fault;
      }
    }
    return disk_;
  }

  // Finds the directory `names` from the root, each name the 8.3 name of a subdirectory
  // regardless of case, and lists it into `directory`: the names become the image's own,
  // `host_path` the image's name for the host followed by the long names. 0, or the DOS error.
  uint16_t find_dir(DirNames& names, std::unique_ptr<DiskDirectory>& directory,
                    std::string& host_path) {
    if (!ready()) return kErrorNotReady;
    directory = disk()->root();
    host_path = image_.host_root;
    for (std::string& name : names) {
      // A directory read only in part is searched as far as it goes.
      std::size_t found = 0;
      while (found < directory->size()) {
        const DiskEntry& entry = directory->entry(found);
        if ((entry.attribute & kDirectory) && !(entry.attribute & kVolumeLabel) &&
            !is_dots(entry.name) && same_name_ignoring_case(cp437_to_utf8(entry.name), name)) {
          break;
        }
        ++found;
      }
      if (found == directory->size()) return kErrorPathNotFound;
      std::unique_ptr<DiskDirectory> child;
      if (const uint16_t error = directory->enter(found, child)) return error;
      const DiskEntry& entry = directory->entry(found);
      name = cp437_to_utf8(entry.name);
      host_path += '/';
      host_path += entry.long_name;
      directory = std::move(child);
    }
    return 0;
  }

  std::string mapping_;
  std::shared_ptr<ImageSearches> searches_;
  int most_handles_;
  DiskImage image_;
  std::shared_ptr<const DiskFileSystem> disk_;
  bool opened_ = false;
  std::string reason_;  // why the image cannot be opened
};

}  // namespace

std::unique_ptr<Volume> disk_image_volume(std::string mapping, std::shared_ptr<DosSession> session,
                                          int most_handles) {
  return std::make_unique<DiskImageVolume>(std::move(mapping), std::move(session), most_handles);
}

}  // namespace pwk
