// An image file in memory, from the runs of its bytes that are not zero.
#include "fuzz/image_runs.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "fuzz/fuzz_targets.h"

namespace pwk::fuzz {

uint32_t little(const uint8_t* at, int count) {
  uint32_t value = 0;
  // Goes from the last byte down: the bytes 34 12 (hex) give 0x1234.
  for (int i = count - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

int image_from_runs(const uint8_t* runs, std::size_t size, uint64_t image_bytes,
                    std::vector<uint8_t>* copy) {
  const int fd = memfd_create("image", MFD_CLOEXEC);
  // Growing the empty file fills it with zeros, so only the other bytes need writing.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(image_bytes)) != 0) finding("no image in memory");
  if (copy != nullptr) copy->assign(image_bytes, 0);
  for (std::size_t at = 0; at + 6 <= size;) {
    const uint64_t offset = little(runs + at, 4);
    // The loop's condition keeps this subtraction from wrapping; a length beyond the input is cut
    // to what is left.
    const std::size_t length = std::min<std::size_t>(little(runs + at + 4, 2), size - at - 6);
    at += 6;
    if (offset < image_bytes) {
      const std::size_t fits = std::min<uint64_t>(length, image_bytes - offset);
      if (pwrite(fd, runs + at, fits, static_cast<off_t>(offset)) != static_cast<ssize_t>(fits))
        finding("the image cannot be written in memory");
      if (copy != nullptr) std::copy(runs + at, runs + at + fits, copy->begin() + offset);
    }
    // Steps by the whole length, not by what fitted, so the next header is found after a run cut
    // or left out.
    at += length;
  }
  return fd;
}

}  // namespace pwk::fuzz
