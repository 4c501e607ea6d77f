// Fuzzing the disk image reader: each input is an image, opened and walked whole through the
// interface of a disk's file system, every file read to its end, as a drive over it would. However
// damaged the image, the walk ends, no file gives more than its size or less without an error, no
// directory more entries than it can hold, every shown name is UTF-8 without a control character
// (C0, DEL or C1), the free bytes are no more than the disk's, and its description names its FAT
// type.
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/clean_text.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/image_runs.h"
#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/fat/fat_file_system.h"
#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/dos_constants.h"

namespace pwk::fuzz {
namespace {

// Images of up to 64 MiB, enough for a FAT32 volume of 512-byte clusters.
constexpr uint64_t kMostSectors = 131072;

// What one input may cost: the directories listed and the bytes read.
struct Budget {
  int listings = 4096;
  int64_t bytes = 64 << 20;
};

void read_to_end(const DiskDirectory& directory, std::size_t index, Budget& budget) {
  DiskFileRoom room;
  DiskFile& file = directory.open(index, room);
  const uint64_t size = directory.entry(index).size;
  std::vector<uint8_t> block(32768);
  uint64_t total = 0;
  uint16_t error = 0;
  for (uint32_t n; (n = file.read(block.data(), block.size(), error)) > 0;) total += n;
  if (total > size) finding("a file read past its size");
  if (error == 0 && total != size) finding("a file read short without an error");
  budget.bytes -= static_cast<int64_t>(total);
}

// Walks the image as the drive over it does, through the interface of a disk's file system.
void walk(const DiskDirectory& directory, Budget& budget) {
  if (--budget.listings < 0) return;
  if (directory.size() > 65536) finding("a directory of more entries than a directory holds");
  for (std::size_t i = 0; i < directory.size(); ++i) {
    const DiskEntry& entry = directory.entry(i);
    if (!is_clean_utf8(entry.long_name)) finding("a shown name with a control byte or not UTF-8");
    if (budget.bytes < 0 || budget.listings < 0) return;
    if (entry.attribute & kVolumeLabel) continue;
    if (!(entry.attribute & kDirectory)) {
      read_to_end(directory, i, budget);
    } else if (entry.name != "." && entry.name != "..") {
      std::unique_ptr<DiskDirectory> child;
      if (directory.enter(i, child) == 0) walk(*child, budget);
    }
  }
}

}  // namespace

int fat_image_target(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const uint64_t image_bytes = std::min<uint64_t>(little(data, 3), kMostSectors) * 512;
  const int partition = data[3] % 8;
  const int fd = image_from_runs(data + 4, size - 4, image_bytes);
  std::string reason;
  std::unique_ptr<FatImage> image =
      open_fat_image_on(std::make_shared<FileBlocks>(fd, image_bytes), partition, reason);
  if (!image) {
    if (reason.empty()) finding("an image refused without a reason");
    return 0;
  }
  const std::shared_ptr<const DiskFileSystem> disk = fat_file_system(std::move(image));
  const int64_t free = disk->disk_free();
  if (disk->disk_size() <= 0 || free > disk->disk_size()) finding("disk figures");
  // What the list of drives tells: its type and its label, read from its root directory.
  if (!disk->description().starts_with("FAT")) finding("a description without the FAT type");
  Budget budget;
  walk(*disk->root(), budget);
  return 0;
}

}  // namespace pwk::fuzz
