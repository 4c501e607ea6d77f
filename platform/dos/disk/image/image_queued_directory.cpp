// A disk image's directory handed on to the reading threads, its files found by their names.
#include "platform/dos/disk/image/image_queued_directory.h"

#include <algorithm>
#include <utility>

#include "platform/dos/disk/image/image_queued_file.h"
#include "platform/shared/cp437.h"

namespace pwk {

// Meant for one call on an empty index, as nothing is cleared first. Files B.TXT and A.TXT give
// the text "B.TXTA.TXT" with starts 0 and 5; sorting then puts A.TXT, entry 1, first. A directory
// without files gives true.
bool DirectoryFiles::index(const DiskDirectory& directory) {
  for (std::size_t i = 0; i < directory.size(); ++i) {
    const DiskEntry& entry = directory.entry(i);
    if (entry.attribute & (kDirectory | kVolumeLabel)) continue;
    const std::string name = cp437_to_utf8(entry.name);
    // Keeps offsets, not views, since `text_` may move as it grows; the start is its size before
    // the name is appended.
    names_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(name.size()), i});
    text_ += name;
  }
  auto by_name = [this](const Named& a, const Named& b) { return name_of(a) < name_of(b); };
  std::sort(names_.begin(), names_.end(), by_name);
  const auto same = [this](const Named& a, const Named& b) { return name_of(a) == name_of(b); };
  // Sorting has brought equal names together, so comparing neighbours finds every duplicate.
  return std::adjacent_find(names_.begin(), names_.end(), same) == names_.end();
}

std::optional<std::size_t> DirectoryFiles::find(std::string_view name) const {
  // Needs the byte order that index() sorted by.
  const auto found = std::lower_bound(
      names_.begin(), names_.end(), name,
      [this](const Named& named, std::string_view sought) { return name_of(named) < sought; });
  if (found == names_.end() || name_of(*found) != name) return std::nullopt;
  return found->index;
}

ImageQueuedDirectory::ImageQueuedDirectory(std::shared_ptr<const DiskDirectory> directory,
                                           std::string host_path,
                                           std::shared_ptr<const DirectoryFiles> files)
    : directory_(std::move(directory)),
      host_path_(std::move(host_path)),
      files_(std::move(files)) {}

void ImageQueuedDirectory::read_file(std::string_view name, QueuedFileReader& reader) const {
  // A name not found still reaches the reader, whose status and open calls then fail. The file
  // lives only until read returns.
  ImageQueuedFile file(*directory_, files_->find(name), *this, name);
  reader.read(file);
}

std::string ImageQueuedDirectory::host_path(std::string_view name) const {
  std::string path = host_path_;
  path += '/';
  // For an unknown name the path ends at the "/".
  if (const std::optional<std::size_t> index = files_->find(name)) {
    path += directory_->entry(*index).long_name;
  }
  return path;
}

}  // namespace pwk
