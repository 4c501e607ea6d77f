// Opening an image file read-only and reading it at offsets.
#include "platform/dos/disk/file_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/beneath_open.h"

namespace pwk {
namespace {

constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Takes the descriptor that `open` gave, with its errno, and checks that it is a regular file.
int checked_image_file(int fd, uint64_t& bytes, std::string& reason) {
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

}  // namespace

int open_image_file(const std::string& path, uint64_t& bytes, std::string& reason) {
  int fd = open(path.c_str(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = open(path.c_str(), kFlags);
  return checked_image_file(fd, bytes, reason);
}

int open_image_file_beneath(int folder_fd, const std::string& path, uint64_t& bytes,
                            std::string& reason) {
  int fd = open_beneath(folder_fd, path.c_str(), kFlags | O_NOATIME, Links::kFollowedBeneath);
  if (fd < 0 && errno == EPERM) {
    fd = open_beneath(folder_fd, path.c_str(), kFlags, Links::kFollowedBeneath);
  }
  return checked_image_file(fd, bytes, reason);
}

BlockRead read_file_at(int fd, uint64_t offset, uint8_t* destination, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        pread(fd, destination + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return BlockRead::kFailed;
    if (n == 0) return BlockRead::kTruncated;
    done += static_cast<std::size_t>(n);
  }
  return BlockRead::kDone;
}

FileBlocks::~FileBlocks() {
  close(fd_);
}

// Nothing past the size the file had when it was opened is read, however it grows.
BlockRead FileBlocks::read(uint64_t offset, uint8_t* destination, std::size_t count) const {
  if (offset > bytes_ || count > bytes_ - offset) return BlockRead::kTruncated;
  return read_file_at(fd_, offset, destination, count);
}

}  // namespace pwk
