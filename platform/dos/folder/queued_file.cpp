// The directories whose files reading threads read, and the directory each thread reads in.
#include "platform/dos/folder/queued_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/beneath_open.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/folder/host_errors.h"
#include "platform/dos/folder/host_files.h"
#include "platform/dos/folder/host_path.h"
#include "platform/shared/coarse_clock.h"

namespace pwk {
namespace {

// The directory a reading thread opened last: a thread reads runs of files of one directory, and
// each file is then reached by its name alone rather than by its path, which spares the kernel
// walking the same folders for every file. It is opened again by its path after kPlaceCheckMs,
// so that a folder that has moved is left soon, and is taken there only as the folder the walk
// listed, never as another put in its place. Nothing in it needs a destructor, so that a
// thread registers none when it starts (which takes memory): the descriptor goes with the
// thread's own table of descriptors when it ends, and where the host refuses the thread a table
// of its own, it stays open, in the room the descriptors found at start keep for each thread.
struct ThreadDirectory {
  uint64_t serial = 0;  // of the directory it is open for; 0 for none
  int fd = -1;
  uint16_t error = 0;  // why it could not be opened
  int64_t opened_ms = 0;
};

thread_local ThreadDirectory thread_directory;

// Whether the directory open at `fd` is the one the walk listed.
bool is_listed_directory(int fd, const QueuedDirectoryPlace& dir) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_dev == dir.device && status.st_ino == dir.inode;
}

// The descriptor of `dir` in this thread; -1, with the DOS error in `error`, when it cannot be
// opened.
int thread_directory_fd(const QueuedDirectoryPlace& dir, uint16_t& error) {
  ThreadDirectory& open = thread_directory;
  const int64_t now = coarse_now_ms();
  if (open.serial != dir.serial || now - open.opened_ms >= HostDir::kPlaceCheckMs) {
    if (open.fd >= 0) close(open.fd);
    open.fd = dir.relative.empty() ? fcntl(dir.base->fd, F_DUPFD_CLOEXEC, 0)
                                   : open_beneath(dir.base->fd, dir.relative.c_str(),
                                                  O_RDONLY | O_DIRECTORY, Links::kRefused);
    // A folder no longer at its path has left the drive, and its files are passed over, also
    // where another folder has taken its place.
    open.error = open.fd >= 0                   ? 0
                 : is_out_of_descriptors(errno) ? kErrorTooManyOpenFiles
                                                : kErrorNoLongerListed;
    if (open.fd >= 0 && !dir.relative.empty() && !is_listed_directory(open.fd, dir)) {
      close(open.fd);
      open.fd = -1;
      open.error = kErrorNoLongerListed;
    }
    open.serial = dir.serial;
    open.opened_ms = now;
  }
  error = open.error;
  return open.fd;
}

// A file for a reading thread, for the time it is read: opened by its name in its directory,
// which the thread opens beneath the copy of its anchor's descriptor; read in full blocks, its
// failures its own. Its status, open, reads and close allocate nothing.
class HostQueuedFile : public QueuedFile {
 public:
  HostQueuedFile(const QueuedDirectoryPlace& dir, const char* name) : dir_(dir), name_(name) {}
  ~HostQueuedFile() override { close(); }
  HostQueuedFile(const HostQueuedFile&) = delete;
  HostQueuedFile& operator=(const HostQueuedFile&) = delete;

  uint16_t status(uint8_t& attribute, int64_t& size) override {
    uint16_t error = 0;
    dir_fd_ = thread_directory_fd(dir_, error);
    if (dir_fd_ < 0) return error;
    struct stat status;
    if (const int failure = status_at(dir_fd_, name_, status); failure != 0) {
      return dos_error(failure);
    }
    regular_ = S_ISREG(status.st_mode);
    attribute = regular_ ? kArchive : kSystem;
    if (regular_ && (status.st_mode & 0222) == 0) attribute |= kReadOnly;
    size = regular_ ? status.st_size : 0;
    owner_ = status.st_uid;
    return 0;
  }
  uint16_t open() override {
    // Only what was a regular file when its status was fetched is opened, and only if it is one
    // still.
    if (!regular_) return kErrorNoLongerListed;
    uint16_t error = 0;
    fd_ = open_regular_file(dir_fd_, name_, may_keep_atime(owner_, dir_.user), error, size_);
    return fd_ < 0 ? error : 0;
  }
  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override {
    return read_full_block(fd_, destination, count, size_, position_, error);
  }
  uint32_t read_first_block_in_memory(uint8_t* destination, uint32_t count, uint16_t& error,
                                      bool& in_memory) override {
    return read_block_in_memory(fd_, destination, count, size_, position_, error, in_memory);
  }
  void read_soon() override { pwk::read_soon(fd_, size_); }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string host_path() const override {
    std::string path = dir_.host_path;
    append_name(path, name_);
    return path;
  }

 private:
  const QueuedDirectoryPlace& dir_;
  const char* name_;
  int dir_fd_ = -1;  // the directory's descriptor in the reading thread, once the status is asked
  uid_t owner_ = 0;
  bool regular_ = false;
  int fd_ = -1;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

class HostQueuedDirectory : public QueuedDirectory {
 public:
  explicit HostQueuedDirectory(QueuedDirectoryPlace place) : place_(std::move(place)) {}

  // The host's names have at most 255 bytes; the name is closed by a zero byte here, on the
  // stack, for the calls that take it.
  void read_file(std::string_view name, QueuedFileReader& reader) const override {
    char c_name[256];
    const std::size_t length = std::min(name.size(), sizeof c_name - 1);
    name.copy(c_name, length);
    c_name[length] = '\0';
    HostQueuedFile file(place_, c_name);
    reader.read(file);
  }
  std::string host_path(std::string_view name) const override {
    std::string path = place_.host_path;
    append_name(path, name);
    return path;
  }

 private:
  const QueuedDirectoryPlace place_;
};

}  // namespace

std::shared_ptr<const QueuedDirectory> queue_host_directory(QueuedDirectoryPlace place) {
  return std::make_shared<HostQueuedDirectory>(std::move(place));
}

}  // namespace pwk
