// Fuzzing what a disk image is told to hold, and the container readers over what it says: each
// input is an image file, identified from its bytes and through a file's block source (the two
// must agree), and where it is a container, opened by the container readers, whose libraries
// parse its headers and tables, and its first blocks read. However damaged, the kind has a name,
// a container opens or is refused with a reason, and a read gives the disk's bytes or fails.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "platform/dos/disk/container/container_disk.h"
#include "platform/dos/disk/disk_content.h"
#include "platform/dos/disk/file_blocks.h"

namespace pwk::fuzz {
namespace {

// Images of up to 64 MiB.
constexpr uint64_t kMostSectors = 131072;

uint32_t little(const uint8_t* at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

}  // namespace

int disk_content_target(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The image's size in bytes: sectors, and up to 255 bytes more.
  const uint64_t image_bytes =
      std::min<uint64_t>(little(data, 3), kMostSectors) * 512 + little(data + 3, 1);
  const int fd = memfd_create("image", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(image_bytes)) != 0) finding("no image in memory");
  std::vector<uint8_t> image(image_bytes);
  for (std::size_t at = 4; at + 6 <= size;) {
    const uint64_t offset = little(data + at, 4);
    const std::size_t length = std::min<std::size_t>(little(data + at + 4, 2), size - at - 6);
    at += 6;
    if (offset < image_bytes) {
      const std::size_t fits = std::min<uint64_t>(length, image_bytes - offset);
      std::copy(data + at, data + at + fits, image.begin() + static_cast<long>(offset));
      if (pwrite(fd, data + at, fits, static_cast<off_t>(offset)) != static_cast<ssize_t>(fits))
        finding("the image cannot be written in memory");
    }
    at += length;
  }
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
