// Opening regular files beneath a directory, and reading them in full blocks.
#include "platform/dos/folder/host_files.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/beneath_open.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/folder/host_errors.h"

namespace pwk {
namespace {

constexpr int kReadFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
// How much of a file is asked to be read soon: the blocks a scan takes before the host's own
// read-ahead of a file read in order takes over.
constexpr int64_t kReadSoonBytes = 128 * 1024;

}  // namespace

int status_at(int dir_fd, const char* name, struct stat& status) {
  int result;
  do result = fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

bool may_keep_atime(uid_t owner, uid_t user) {
  return owner == user || user == 0;
}

int open_regular_file(int dir_fd, const char* path, bool keep_atime, uint16_t& error,
                      int64_t& size) {
  // Only the owner may leave the access time as it is (or a process that acts for every
  // owner); for anyone else such an open is refused, so it is not tried.
  int fd = -1;
  if (keep_atime) fd = open_beneath(dir_fd, path, kReadFlags | O_NOATIME, Links::kRefused);
  if (!keep_atime || (fd < 0 && errno == EPERM))
    fd = open_beneath(dir_fd, path, kReadFlags, Links::kRefused);
  if (fd < 0) {
    error = dos_error(errno, Sought::kFileToRead);
    return -1;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    error = kErrorNoLongerListed;
    return -1;
  }
  size = status.st_size;
  return fd;
}

namespace {

// read_full_block, each read made without waiting where `without_waiting` asks it: where the
// next would wait for the disk, or the file system cannot tell, `in_memory` says so and it stops
// there, or goes on waiting.
uint32_t read_until_full(int fd, uint8_t* destination, uint32_t count, int64_t size,
                         int64_t& position, uint16_t& error, bool without_waiting,
                         bool& in_memory) {
  in_memory = true;
  uint32_t done = 0;
  while (done < count) {
    iovec room{destination + done, count - done};
    // At the file's own position, as read takes it.
    const ssize_t n = without_waiting ? preadv2(fd, &room, 1, -1, RWF_NOWAIT)
                                      : read(fd, destination + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && without_waiting && errno == EAGAIN) {
      in_memory = false;
      return done;
    }
    if (n < 0 && without_waiting && (errno == EOPNOTSUPP || errno == EINVAL)) {
      without_waiting = false;
      continue;
    }
    if (n < 0) {
      error = dos_error(errno);
      return 0;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
    position += n;
    if (done < count && size > 0 && position >= size) break;
  }
  return done;
}

}  // namespace

uint32_t read_full_block(int fd, uint8_t* destination, uint32_t count, int64_t size,
                         int64_t& position, uint16_t& error) {
  bool in_memory = true;
  return read_until_full(fd, destination, count, size, position, error, false, in_memory);
}

uint32_t read_block_in_memory(int fd, uint8_t* destination, uint32_t count, int64_t size,
                              int64_t& position, uint16_t& error, bool& in_memory) {
  return read_until_full(fd, destination, count, size, position, error, true, in_memory);
}

void read_soon(int fd, int64_t size) {
  if (size > 0) posix_fadvise(fd, 0, std::min<int64_t>(size, kReadSoonBytes), POSIX_FADV_WILLNEED);
}

HostFile::~HostFile() {
  if (fd_ >= 0) ::close(fd_);
}

uint16_t HostFile::close() {
  const int fd = fd_;
  fd_ = -1;
  return fd >= 0 && ::close(fd) != 0 ? dos_error(errno) : 0;
}

}  // namespace pwk
