// Opening a disk image read-only and reading it at offsets.
#include "platform/dos/image/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pwk {

// Opens an image and reads exact ranges of it; the open refuses anything but a regular file, and
// each failure closes the descriptor and sets errno last, since close and building the message may
// change it.
int open_image_file(const std::string& path, uint64_t& bytes, std::string& reason) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open(path.c_str(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(path.c_str(), kFlags);
  if (fd < 0) {
    const int error = errno;
    reason = std::string("it cannot be opened (") + std::strerror(error) + ")";
    errno = error;
    return -1;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    reason = std::string("its status cannot be read (") + std::strerror(error) + ")";
    errno = error;
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    reason = "it is not a regular file";
    errno = EINVAL;
    return -1;
  }
  bytes = static_cast<uint64_t>(status.st_size);
  return fd;
}

// Repeats pread until the whole count has arrived, as one call may give less or be interrupted by
// a signal; on failure the destination may be partly filled.
FatError read_image(int fd, uint64_t offset, uint8_t* destination, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        pread(fd, destination + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FatError::kReadFailed;
    // Zero bytes means the file ended before the range did.
    if (n == 0) return FatError::kTruncated;
    done += static_cast<std::size_t>(n);
  }
  return FatError::kNone;
}

}  // namespace pwk
