// Disk images as volumes: the image opened once, its directories found from the root by the names
// typed, and their searches started.
#include "platform/dos/disk/image/disk_image_volume.h"

#include <utility>

#include "platform/dos/disk/fat/fat_file_system.h"
#include "platform/dos/disk/image/image_search.h"
#include "platform/dos/disk/image_mapping.h"
#include "platform/dos/dos_path.h"
#include "platform/shared/cp437.h"

namespace pwk {

DiskImageVolume::DiskImageVolume(std::string mapping, std::shared_ptr<DosSession> session)
    : mapping_(std::move(mapping)), session_(std::move(session)) {}

const std::shared_ptr<const DiskFileSystem>& DiskImageVolume::disk() {
  if (!opened_) {
    opened_ = true;
    std::unique_ptr<FatImage> image = open_fat_image(mapping_, reason_);
    if (image) {
      // mtools reaches a partition by its first byte.
      host_root_ = image_mapping(mapping_).file;
      if (image->partition() != 0) host_root_ += "@@" + std::to_string(image->volume_start());
      host_root_ += "::";
      disk_ = fat_file_system(std::move(image));
    }
  }
  return disk_;
}

bool DiskImageVolume::ready() {
  return disk() != nullptr;
}

std::string DiskImageVolume::fault(char letter) {
  if (ready()) return "";
  return "The disk image " + mapping_ + " that drive " + std::string(1, letter) +
         ": stands for cannot be searched: " + reason_ + ".";
}

uint16_t DiskImageVolume::find_dir(DirNames& names, std::unique_ptr<DiskDirectory>& directory,
                                   std::string& host_path) {
  if (!ready()) return kErrorNotReady;
  directory = disk()->root();
  host_path = host_root_;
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

uint16_t DiskImageVolume::find_directory(DirNames& names) {
  std::unique_ptr<DiskDirectory> directory;
  std::string host_path;
  return find_dir(names, directory, host_path);
}

uint16_t DiskImageVolume::find_first(DirNames& names, std::string_view pattern, uint8_t attributes,
                                     FoundEntry& entry, const ListingCheck& keep_listing) {
  std::unique_ptr<DiskDirectory> directory;
  std::string host_path;
  if (const uint16_t error = find_dir(names, directory, host_path)) return error;
  return start_image_search(disk(), session_, std::move(directory), std::move(host_path), pattern,
                            attributes, entry, keep_listing);
}

int64_t DiskImageVolume::disk_free() {
  return ready() ? disk()->disk_free() : -1;
}

int64_t DiskImageVolume::disk_size() {
  return ready() ? disk()->disk_size() : -1;
}

}  // namespace pwk
