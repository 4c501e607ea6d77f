// Images met by a folder's search: one read of a file's first bytes tells whether it is one, and
// each of its folders is opened only when the walk enters it.
#include "platform/dos/disk/image/met_images.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/disk/disk_content.h"
#include "platform/dos/disk/fat/fat_boot_sector.h"
#include "platform/dos/disk/fat/fat_file_system.h"
#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/file_blocks.h"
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

// An image file's bytes, counted among the images open as long as they are held.
class CountedBlocks : public BlockSource {
 public:
  CountedBlocks(int fd, uint64_t size, std::shared_ptr<OpenImages> images)
      : file_(fd, size), images_(std::move(images)) {
    images_->open.fetch_add(1, std::memory_order_relaxed);
  }
  ~CountedBlocks() override { images_->open.fetch_sub(1, std::memory_order_relaxed); }
  uint64_t size() const override { return file_.size(); }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const override {
    return file_.read(offset, destination, count);
  }

 private:
  FileBlocks file_;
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
      entry.search = std::make_unique<BoundedImageSearch>(std::move(entry.search), std::move(images));
    }
    return status;
  }

  uint16_t next(FoundEntry& entry) override {
    // The entry's search is this one: the image's own moves it on.
    return search_->next(entry);
  }
  uint8_t attribute(uint8_t bits) override { return search_->attribute(bits); }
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
  bool may_hand_on() const { return images_->open.load(std::memory_order_relaxed) <= images_->most; }

  std::unique_ptr<DirectorySearch> search_;
  std::shared_ptr<OpenImages> images_;
};

// A folder of an image: its volume (partition 0), or one of its partitions.
struct ImageFolder {
  int partition = 0;
  uint64_t first_byte = 0;
  std::string suffix;  // "", or "@N"
};

class FatImageMet : public MetImage {
 public:
  FatImageMet(std::shared_ptr<DosSession> session, std::shared_ptr<const BlockSource> disk,
              std::shared_ptr<OpenImages> images, std::string host_path,
              std::vector<ImageFolder> folders)
      : session_(std::move(session)),
        disk_(std::move(disk)),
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
    std::string reason;
    std::unique_ptr<FatImage> image = open_fat_image_on(disk_, folders_[index].partition, reason);
    if (!image) return session_->fail(kErrorDamagedImage);
    std::string root_path;
    host_path(index, root_path);
    root_path += "::";
    const std::shared_ptr<const DiskFileSystem> disk = fat_file_system(std::move(image));
    auto searches = std::make_shared<ImageSearches>(session_, false);
    return BoundedImageSearch::bound(start_image_search(std::move(searches), disk->root(), nullptr,
                                                        std::move(root_path), "*.*", attributes,
                                                        into, keep_listing),
                                     into, images_);
  }

 private:
  std::shared_ptr<DosSession> session_;
  std::shared_ptr<const BlockSource> disk_;
  std::shared_ptr<OpenImages> images_;
  std::string host_path_;
  std::vector<ImageFolder> folders_;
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

class FatImageOpener : public ImageOpener {
 public:
  FatImageOpener(std::shared_ptr<DosSession> session, int most_open)
      : session_(std::move(session)),
        images_(std::make_shared<OpenImages>(most_open)),
        head_(kHeadBytes) {}

  std::unique_ptr<MetImage> open(int fd, uint64_t size, std::string host_path) override {
    auto disk = std::make_shared<CountedBlocks>(fd, size, images_);
    const std::size_t head_bytes = static_cast<std::size_t>(std::min<uint64_t>(size, kHeadBytes));
    if (head_bytes < kBootBytes) return nullptr;
    head_.resize(head_bytes);
    if (disk->read(0, head_.data(), head_.size()) != BlockRead::kDone) return nullptr;
    // A fixed VHD is found by the disk it begins with, its footer behind that disk.
    std::vector<ImageFolder> folders;
    switch (identify_disk_content(head_, {}, size)) {
      case DiskContent::kFatVolume:
        if (describes_fat_volume(head_)) folders.push_back({});
        break;
      case DiskContent::kPartitionedDisk: {
        std::vector<Partition> partitions;
        std::string reason;
        if (!read_partition_table(*disk, head_.data(), partitions, reason)) break;
        for (const Partition& partition : partitions) {
          if (!is_fat_partition_type(partition.type)) continue;
          folders.push_back({partition.number, partition.first_byte,
                             "@" + std::to_string(partition.number)});
        }
        break;
      }
      default:
        break;
    }
    if (folders.empty()) return nullptr;
    return std::make_unique<FatImageMet>(session_, std::move(disk), images_, std::move(host_path),
                                         std::move(folders));
  }

 private:
  std::shared_ptr<DosSession> session_;
  std::shared_ptr<OpenImages> images_;
  std::vector<uint8_t> head_;  // the first bytes of the file at hand, in room used again
};

}  // namespace

std::unique_ptr<ImageOpener> met_image_opener(std::shared_ptr<DosSession> session,
                                              int most_open) {
  return std::make_unique<FatImageOpener>(std::move(session), std::max(1, most_open));
}

}  // namespace pwk
