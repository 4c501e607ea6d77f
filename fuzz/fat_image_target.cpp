// Fuzzing the disk image reader: each input is an image, opened and walked whole, every file
// read to its end, as a drive over it would. However damaged the image, the walk ends, no file
// gives more than its size or less without an error, no directory more entries than it can
// hold, every shown name is UTF-8 without a control character (C0, DEL or C1), and the free
// bytes are no more than the disk's.
#include <string_view>
#include <vector>

#include "fuzz/clean_text.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/image_runs.h"
#include "platform/dos/disk/fat/fat_file.h"
#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/dos.h"

namespace pwk::fuzz {
namespace {

// Images of up to 64 MiB, enough for a FAT32 volume of 512-byte clusters.
constexpr uint64_t kMostSectors = 131072;

// What one input may cost: the directories listed and the bytes read.
struct Budget {
  int listings = 4096;
  int64_t bytes = 64 << 20;
};

void read_to_end(const FatImage& image, const FatEntry& entry, Budget& budget) {
  FatFile file(image, entry);
  std::vector<uint8_t> block(32768);
  uint64_t total = 0;
  FatError error = FatError::kNone;
  for (uint32_t n; (n = file.read(block.data(), block.size(), error)) > 0;) total += n;
  if (total > entry.size) finding("a file read past its size");
  if (error == FatError::kNone && total != entry.size)
    finding("a file read short without an error");
  budget.bytes -= static_cast<int64_t>(total);
}

void walk(const FatImage& image, const FatDirectory& directory, Budget& budget) {
  if (--budget.listings < 0) return;
  std::vector<FatEntry> entries;
  image.list(directory, entries);
  if (entries.size() > 65536) finding("a directory of more entries than a directory holds");
  for (const FatEntry& entry : entries) {
    if (!is_clean_utf8(entry.long_name)) finding("a shown name with a control byte or not UTF-8");
    if (budget.bytes < 0 || budget.listings < 0) return;
    if (entry.attribute & 0x08) continue;
    if (!(entry.attribute & kDirectory)) {
      read_to_end(image, entry, budget);
    } else if (entry.name != "." && entry.name != "..") {
      FatDirectory child;
      if (image.enter(directory, entry, child) == FatError::kNone) walk(image, child, budget);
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
  const std::unique_ptr<FatImage> image =
      open_fat_image_on(std::make_shared<FileBlocks>(fd, image_bytes), partition, reason);
  if (!image) {
    if (reason.empty()) finding("an image refused without a reason");
    return 0;
  }
  const int64_t free = image->disk_free();
  if (image->disk_size() <= 0 || free > image->disk_size()) finding("disk figures");
  Budget budget;
  walk(*image, image->root(), budget);
  return 0;
}

}  // namespace pwk::fuzz
