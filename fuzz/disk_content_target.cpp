// Fuzzing what a disk image is told to hold, and the container readers over what it says: each
// input is an image file, identified from its bytes and through a file's block source (the two
// must agree), and where it is a container, opened by the container readers, whose libraries
// parse its headers and tables, and its first blocks read. However damaged, the kind has a name,
// a container opens or is refused with a reason, and a read gives the disk's bytes or fails.
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "fuzz/image_runs.h"
#include "platform/dos/disk/container/container_disk.h"
#include "platform/dos/disk/disk_content.h"
#include "platform/dos/disk/file_blocks.h"

namespace pwk::fuzz {
namespace {

// Images of up to 64 MiB.
constexpr uint64_t kMostSectors = 131072;

}  // namespace

int disk_content_target(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The image's size in bytes: sectors, and up to 255 bytes more.
  const uint64_t image_bytes =
      std::min<uint64_t>(little(data, 3), kMostSectors) * 512 + little(data + 3, 1);
  std::vector<uint8_t> image;
  const int fd = image_from_runs(data + 4, size - 4, image_bytes, &image);
  const FileBlocks file(fd, image_bytes);
  const DiskContent content = identify_disk_content(file);
  const std::size_t head = std::min<uint64_t>(image_bytes, kHeadBytes);
  const std::size_t tail = std::min<uint64_t>(image_bytes, kTailBytes);
  if (identify_disk_content({image.data(), head}, {image.data() + image_bytes - tail, tail},
                            image_bytes) != content) {
    finding("the bytes and the block source are told apart");
  }
  if (std::string(describe(content)).empty()) finding("a kind without a name");
  if (is_container(content) && !is_readable(content)) finding("a container no drive reads");
  if (!is_container(content)) return 0;
  // Opened by its descriptor's path: the files it names resolve beneath /proc/self/fd, whose
  // entries are links the opening of a named file never follows.
  std::string reason;
  const std::unique_ptr<ContainerDisk> disk =
      open_container_disk("/proc/self/fd/" + std::to_string(fd), content, reason, 2);
  if (!disk) {
    if (reason.empty()) finding("a container refused without a reason");
    return 0;
  }
  std::vector<uint8_t> block(32768);
  for (uint64_t at = 0; at < std::min<uint64_t>(disk->size(), 1 << 20); at += block.size()) {
    const std::size_t count = std::min<uint64_t>(block.size(), disk->size() - at);
    const BlockRead read = disk->read(at, block.data(), count);
    if (read == BlockRead::kTruncated) finding("a read inside the disk said it ends");
  }
  return 0;
}

}  // namespace pwk::fuzz
