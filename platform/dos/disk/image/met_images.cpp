// Images met by a folder's search: one read of a file's first bytes tells whether it is one, and
// each of its folders is opened only when the walk enters it, through the same opening of a disk
// image by its content as a drive over an image file.
#include "platform/dos/disk/image/met_images.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/disk/container/image_folder.h"
#include "platform/dos/disk/disk_content.h"
#include "platform/dos/disk/fat/fat_boot_sector.h"
#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/disk/image/disk_image.h"
#include "platform/dos/disk/image/image_search.h"
#include "platform/dos/disk/partition_table.h"

namespace pwk {
namespace {

// How many images met are open, by the walk and by the files of theirs handed on to reading
// threads, each holding a descriptor; counted as each is let go, on whichever thread.
struct OpenImages {
  explicit OpenImages(int most) : most(most) {}
  const int most;
  std::atomic<int> open{0};
};

// An image's disk, counted among the images open as long as it is held: as one, or a
// container's as all that may be open at once, since its readers keep caches of their own and
// so it should be the only one open beside the next.
class CountedDisk : public BlockSource {
 public:
  CountedDisk(std::shared_ptr<const BlockSource> disk, int weight,
              std::shared_ptr<OpenImages> images)
      : disk_(std::move(disk)), weight_(weight), images_(std::move(images)) {
    images_->open.fetch_add(weight_, std::memory_order_relaxed);
  }
  ~CountedDisk() override { images_->open.fetch_sub(weight_, std::memory_order_relaxed); }
  uint64_t size() const override { return disk_->size(); }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const override {
    return disk_->read(offset, destination, count);
  }

 private:
  std::shared_ptr<const BlockSource> disk_;
  int weight_;
  std::shared_ptr<OpenImages> images_;
};

// The search of an image's directory, which hands its files on to reading threads only while
// no more images are open than the descriptors allow: else the walk reads them itself, once it
// has taken back every file handed on before, and so lets the images of those go.
class BoundedImageSearch : public DirectorySearch {
 public:
  BoundedImageSearch(std::unique_ptr<DirectorySearch> search, std::shared_ptr<OpenImages> images)
      : search_(std::move(search)), images_(std::move(images)) {}

  // Gives `entry`, just started with `status`, a search of this kind.
  static uint16_t bound(uint16_t status, FoundEntry& entry, std::shared_ptr<OpenImages> images) {
    if (status == 0) {
      entry.search =
          std::make_unique<BoundedImageSearch>(std::move(entry.search), std::move(images));
    }
    return status;
  }

  uint16_t next(FoundEntry& entry) override {
    // The entry's search is this one: the image's own moves it on.
    return search_->next(entry);
  }
  uint8_t attribute(uint8_t bits) override { return search_->attribute(bits); }
  bool medium_read_only() override { return search_->medium_read_only(); }
  int64_t size() override { return search_->size(); }
  uint16_t status_error() override { return search_->status_error(); }
  uint16_t search_within(uint8_t attributes, FoundEntry& into,
                         const ListingCheck& keep_listing) override {
    return bound(search_->search_within(attributes, into, keep_listing), into, images_);
  }
  int open_for_reading() override { return search_->open_for_reading(); }
  void host_path(std::string& path) override { search_->host_path(path); }
  std::unique_ptr<QueuedFile> queue_for_reading() override {
    return may_hand_on() ? search_->queue_for_reading() : nullptr;
  }
  std::shared_ptr<const QueuedDirectory> queued_directory() override {
    return may_hand_on() ? search_->queued_directory() : nullptr;
  }
  std::shared_ptr<ListingAhead> list_ahead() override { return search_->list_ahead(); }

 private:
  bool may_hand_on() const {
    return images_->open.load(std::memory_order_relaxed) <= images_->most;
  }

  std::unique_ptr<DirectorySearch> search_;
  std::shared_ptr<OpenImages> images_;
};

// A folder of an image: its volume or its CD (partition 0), or one of its partitions.
struct MetFolder {
  int partition = 0;
  uint64_t first_byte = 0;
  std::string suffix;  // "", or "@N"
};

// The folders of an image whose disk is open: a FAT volume or a CD, and each FAT partition of
// its MBR (a hybrid CD's too), in the order of the table.
std::vector<MetFolder> folders_of(const DiskImage& image) {
  std::vector<MetFolder> folders;
  const DiskContent content = image.disk_content;
  if (content == DiskContent::kFatVolume || content == DiskContent::kIso9660) folders.push_back({});
  if (content == DiskContent::kPartitionedDisk || content == DiskContent::kIso9660) {
    for (const Partition& partition : partitions_of(*image.disk)) {
      if (!is_fat_partition_type(partition.type)) continue;
      std::string suffix(1, '@');
      suffix += std::to_string(partition.number);
      folders.push_back({partition.number, partition.first_byte, std::move(suffix)});
    }
  }
  return folders;
}

class DiskImageMet : public MetImage {
 public:
  DiskImageMet(std::shared_ptr<DosSession> session, DiskImage image,
               std::shared_ptr<OpenImages> images, std::string host_path,
               std::vector<MetFolder> folders)
      : session_(std::move(session)),
        image_(std::move(image)),
        images_(std::move(images)),
        host_path_(std::move(host_path)),
        folders_(std::move(folders)) {}

  std::size_t folders() const override { return folders_.size(); }

  std::string_view folder_suffix(std::size_t index) const override {
    return folders_[index].suffix;
  }

  void host_path(std::size_t index, std::string& path) const override {
    path.assign(host_path_);
    if (folders_[index].partition != 0) {
      path += "@@";
      path += std::to_string(folders_[index].first_byte);
    }
  }

  // The volume is opened as the walk enters it, and stays open while its searches and the
  // files of it handed on hold it.
  uint16_t search_folder(std::size_t index, uint8_t attributes, FoundEntry& into,
                         const ListingCheck& keep_listing) override {
    DiskImage volume = image_;
    std::string reason;
    if (!open_image_volume(volume, folders_[index].partition, reason)) {
      return session_->fail(kErrorDamagedImage);
    }
    // An image met offers no listing ahead of its own: the walk's is the host's, and listings
    // held ahead would hold the image open beyond the bound of images open.
    auto searches = std::make_shared<ImageSearches>(session_, false);
    return BoundedImageSearch::bound(
        start_image_search(std::move(searches), volume.file_system->root(), nullptr,
                           std::move(volume.host_root), "*.*", attributes, into, keep_listing),
        into, images_);
  }

 private:
  std::shared_ptr<DosSession> session_;
  DiskImage image_;  // its disk open, no volume yet
  std::shared_ptr<OpenImages> images_;
  std::string host_path_;
  std::vector<MetFolder> folders_;
};

// Whether `head`, an image's first bytes, holds a FAT boot sector that describes a volume, as
// large as it may be: a file that only begins like one is none, while an image that ends before
// its volume does is a damaged one.
bool describes_fat_volume(const std::vector<uint8_t>& head) {
  if (head.size() < kBootBytes) return false;
  FatLayout layout;
  std::string reason;
  return read_boot_sector(head.data(), std::numeric_limits<uint64_t>::max(), layout, reason);
}

class DiskImageOpener : public ImageOpener {
 public:
  DiskImageOpener(std::shared_ptr<DosSession> session, int most_open, int container_handles)
      : session_(std::move(session)),
        images_(std::make_shared<OpenImages>(most_open)),
        container_handles_(container_handles),
        head_(kHeadBytes) {}

  std::unique_ptr<MetImage> open(int folder_fd, int fd, uint64_t size,
                                 std::string host_path) override {
    auto file = std::make_unique<FileBlocks>(fd, size);
    const std::size_t head_bytes = static_cast<std::size_t>(std::min<uint64_t>(size, kHeadBytes));
    if (head_bytes < kBootBytes) return nullptr;
    head_.resize(head_bytes);
    if (file->read(0, head_.data(), head_.size()) != BlockRead::kDone) return nullptr;
    // The first bytes alone tell: a fixed VHD is found by the disk it begins with, its footer
    // behind that disk.
    const DiskContent content = identify_disk_content(head_, {}, size);
    if (!is_readable(content)) return nullptr;
    if (content == DiskContent::kFatVolume && !describes_fat_volume(head_)) return nullptr;
    std::string reason;
    std::unique_ptr<ImageFolder> folder;
    if (is_container(content)) {
      folder = std::make_unique<ImageFolder>();
      if (!folder->open_at(folder_fd, host_path, reason)) return damaged(std::move(host_path));
    }
    DiskImage image;
    if (!open_image_disk(std::move(file), content, host_path, std::move(folder), container_handles_,
                         image, reason)) {
      return damaged(std::move(host_path));
    }
    image.disk = std::make_shared<CountedDisk>(std::move(image.disk),
                                               is_container(content) ? images_->most : 1, images_);
    std::vector<MetFolder> folders = folders_of(image);
    // A container whose disk holds no volume that DOS read is a file only, as such a raw
    // image is.
    if (folders.empty()) return nullptr;
    return std::make_unique<DiskImageMet>(session_, std::move(image), images_, std::move(host_path),
                                          std::move(folders));
  }

 private:
  std::unique_ptr<MetImage> damaged(std::string host_path) {
    return std::make_unique<UnreadableImage>(session_, kErrorDamagedImage, std::move(host_path));
  }

  std::shared_ptr<DosSession> session_;
  std::shared_ptr<OpenImages> images_;
  int container_handles_;
  std::vector<uint8_t> head_;  // the first bytes of the file at hand, in room used again
};

}  // namespace

std::unique_ptr<ImageOpener> met_image_opener(std::shared_ptr<DosSession> session, int most_open,
                                              int container_handles) {
  return std::make_unique<DiskImageOpener>(std::move(session), std::max(1, most_open),
                                           container_handles);
}

}  // namespace pwk
