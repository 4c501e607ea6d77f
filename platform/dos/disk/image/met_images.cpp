// Images met by a folder's search: one read of a file's first bytes tells whether it is one, and
// each of its folders is opened only when the walk enters it.
#include "platform/dos/disk/image/met_images.h"

#include <algorithm>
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

// A folder of an image: its volume (partition 0), or one of its partitions.
struct ImageFolder {
  int partition = 0;
  uint64_t first_byte = 0;
  std::string suffix;  // "", or "@N"
};

class FatImageMet : public MetImage {
 public:
  FatImageMet(std::shared_ptr<DosSession> session, std::shared_ptr<const BlockSource> disk,
              std::string host_path, std::vector<ImageFolder> folders)
      : session_(std::move(session)),
        disk_(std::move(disk)),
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
    return start_image_search(session_, disk->root(), std::move(root_path), "*.*", attributes,
                              into, keep_listing);
  }

 private:
  std::shared_ptr<DosSession> session_;
  std::shared_ptr<const BlockSource> disk_;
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
  explicit FatImageOpener(std::shared_ptr<DosSession> session)
      : session_(std::move(session)), head_(kHeadBytes) {}

  std::unique_ptr<MetImage> open(int fd, uint64_t size, std::string host_path) override {
    auto disk = std::make_shared<FileBlocks>(fd, size);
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
    return std::make_unique<FatImageMet>(session_, std::move(disk), std::move(host_path),
                                         std::move(folders));
  }

 private:
  std::shared_ptr<DosSession> session_;
  std::vector<uint8_t> head_;  // the first bytes of the file at hand, in room used again
};

}  // namespace

std::unique_ptr<ImageOpener> met_image_opener(std::shared_ptr<DosSession> session) {
  return std::make_unique<FatImageOpener>(std::move(session));
}

}  // namespace pwk
