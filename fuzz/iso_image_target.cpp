// Fuzzing the CD image reader: each input is an image, opened and walked whole, every file read
// to its end, as a drive over it would. However damaged the image, the walk ends, nothing past
// the volume is read, no file gives more than its size or less without an error, "." and ".."
// stand only first in a subdirectory, every entry is read-only, every long name is UTF-8
// without a control character (and empty only where the DOS name is, an identifier of a version
// alone), a CD has no free space, and its interchange level is 1, 2 or 3.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/clean_text.h"
#include "fuzz/fuzz_targets.h"
#include "platform/dos/disk/iso9660/iso_file.h"
#include "platform/dos/disk/iso9660/iso_image.h"
#include "platform/dos/dos.h"

namespace pwk::fuzz {
namespace {

// Images of up to 16 MiB.
constexpr uint64_t kMostSectors = 8192;
// The volume descriptors are read from sector 16 on, at most 64 of them.
constexpr uint64_t kDescriptorsEnd = (16 + 64) * 2048;

// The image's bytes, and the furthest byte any read asked for.
class WatchedBytes : public BlockSource {
 public:
  explicit WatchedBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const override {
    uint64_t end = furthest_.load();
    while (offset + count > end && !furthest_.compare_exchange_weak(end, offset + count)) {
    }
    if (offset > bytes_.size() || count > bytes_.size() - offset) return BlockRead::kTruncated;
    std::memcpy(destination, bytes_.data() + offset, count);
    return BlockRead::kDone;
  }
  uint64_t furthest() const { return furthest_.load(); }

 private:
  std::vector<uint8_t> bytes_;
  mutable std::atomic<uint64_t> furthest_{0};
};

// What one input may cost: the directories listed and the bytes read.
struct Budget {
  int listings = 512;
  int64_t bytes = 64 << 20;
};

void read_to_end(const IsoImage& image, const IsoEntry& entry, Budget& budget) {
  IsoFile file(image, entry);
  std::vector<uint8_t> block(32768);
  uint64_t total = 0;
  IsoError error = IsoError::kNone;
  for (uint32_t n; budget.bytes > 0 && (n = file.read(block.data(), block.size(), error)) > 0;) {
    total += n;
    budget.bytes -= n;
  }
  if (total > entry.size) finding("a file read past its size");
  if (budget.bytes > 0 && error == IsoError::kNone && total != entry.size) {
    finding("a file read short without an error");
  }
}

void walk(const IsoImage& image, const IsoDirectory& directory, Budget& budget) {
  if (--budget.listings < 0) return;
  std::vector<IsoEntry> entries;
  image.list(directory, entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IsoEntry& entry = entries[i];
    const bool dots = entry.name == "." || entry.name == "..";
    if (dots && (directory.root || i != (entry.name == "." ? 0u : 1u))) {
      finding("a \".\" or \"..\" where a directory's own records do not stand");
    }
    if (!(entry.attribute & kReadOnly) || entry.sections.empty()) finding("an entry's attributes");
    if ((entry.long_name.empty() && !entry.name.empty()) || !is_clean_utf8(entry.long_name)) {
      finding("a long name empty, with a control character or not UTF-8");
    }
    if (budget.bytes <= 0 || budget.listings < 0) return;
    if (!(entry.attribute & kDirectory)) {
      read_to_end(image, entry, budget);
    } else if (!dots) {
      IsoDirectory child;
      if (image.enter(directory, entry, child) == IsoError::kNone) walk(image, child, budget);
    }
  }
}

uint32_t little(const uint8_t* at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

}  // namespace

int iso_image_target(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const uint64_t image_bytes = std::min<uint64_t>(little(data, 2), kMostSectors) * 2048;
  std::vector<uint8_t> bytes(image_bytes);
  // The runs of bytes that are not zero: offset, length, bytes.
  for (std::size_t at = 2; at + 6 <= size;) {
    const uint64_t offset = little(data + at, 4);
    const std::size_t length = std::min<std::size_t>(little(data + at + 4, 2), size - at - 6);
    at += 6;
    if (offset < image_bytes) {
      std::memcpy(bytes.data() + offset, data + at,
                  std::min<uint64_t>(length, image_bytes - offset));
    }
    at += length;
  }
  const auto source = std::make_shared<WatchedBytes>(std::move(bytes));
  std::string reason;
  const std::unique_ptr<IsoImage> image = open_iso_image(source, reason);
  if (!image) {
    if (reason.empty()) finding("an image refused without a reason");
    return 0;
  }
  if (image->disk_size() <= 0 || image->disk_free() != 0) finding("disk figures");
  // The level the list of drives tells, from a walk of its own.
  const int level = image->interchange_level();
  if (level < 1 || level > 3) finding("an interchange level other than 1, 2 or 3");
  Budget budget;
  walk(*image, image->root(), budget);
  if (source->furthest() > std::max<uint64_t>(kDescriptorsEnd, image->disk_size())) {
    finding("a read past the volume's end");
  }
  return 0;
}

}  // namespace pwk::fuzz
