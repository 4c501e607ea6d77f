// open_beneath: openat2 with its resolution flags, or the same rules one component at a time.
#include "platform/dos/beneath_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"

namespace pwk {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

// Read by the reading threads too.
std::atomic<bool> walk_by_components = false;
std::atomic<bool> kernel_lacks_openat2 = false;

// openat, made again when a signal interrupts it (a slow file system may be interrupted).
int open_at(int dir_fd, const char* name, int flags) {
  int fd;
  do fd = openat(dir_fd, name, flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether `path` could climb above the directory it starts from without a link: it is absolute,
// or a component of it is "..".
bool may_climb(std::string_view path) {
  if (path.starts_with('/')) return true;
  std::string_view name;
  while (take_path_name(path, name, "/")) {
    if (name == "..") return true;
  }
  return false;
}

int open_with_openat2(int dir_fd, const char* path, int flags, Links links) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // Without links, only a path that climbs by itself could lead out; held beneath without need,
  // the kernel leaves its fastest way of resolving.
  how.resolve = links == Links::kRefused ? RESOLVE_NO_SYMLINKS : RESOLVE_NO_MAGICLINKS;
  if (links == Links::kFollowedBeneath || may_climb(path)) how.resolve |= RESOLVE_BENEATH;
  // The kernel asks for another try when a rename raced the resolution.
  int fd, tries = 0;
  do fd = static_cast<int>(syscall(SYS_openat2, dir_fd, *path ? path : ".", &how, sizeof how));
  while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++tries < 8)));
  return fd;
}

// The names of a "/"-separated path, empty ones and "." left out.
void push_names(std::string_view path, std::deque<std::string>& names, bool at_front) {
  std::vector<std::string> found;
  std::string_view name;
  while (take_path_name(path, name, "/")) {
    if (name != ".") found.emplace_back(name);
  }
  if (at_front) {
    names.insert(names.begin(), found.begin(), found.end());
  } else {
    names.insert(names.end(), found.begin(), found.end());
  }
}

// The directories walked through so far; each descriptor is closed when the walk is done with it.
// A walk that never climbs keeps only the directory it is in.
class WalkedDirs {
 public:
  WalkedDirs(int base, bool may_climb) : base_(base), may_climb_(may_climb) {}
  ~WalkedDirs() {
    for (int fd : fds_) close(fd);
  }
  int current() const { return fds_.empty() ? base_ : fds_.back(); }
  void enter(int fd) {
    if (!may_climb_ && !fds_.empty()) {
      close(fds_.back());
      fds_.pop_back();
    }
    fds_.push_back(fd);
  }
  // False when that would climb above the base.
  bool leave() {
    if (fds_.empty()) return false;
    close(fds_.back());
    fds_.pop_back();
    return true;
  }

 private:
  int base_;
  bool may_climb_;
  std::vector<int> fds_;
};

int fail(int error) {
  errno = error;
  return -1;
}

int open_by_components(int dir_fd, std::string_view path, int flags, Links links) {
  std::deque<std::string> names;
  push_names(path, names, false);
  if (names.empty()) return open_at(dir_fd, ".", flags);
  // Only "..", in the path or in a link's target, climbs.
  const bool may_climb = links == Links::kFollowedBeneath ||
                         std::find(names.begin(), names.end(), "..") != names.end();
  WalkedDirs walked(dir_fd, may_climb);
  int links_followed = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    if (name == "..") {
      if (!walked.leave()) return fail(EXDEV);
      if (names.empty()) return open_at(walked.current(), ".", flags);
      continue;
    }
    const bool last = names.empty();
    // Directories on the way need only be passed through.
    const int open_flags = last ? flags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW;
    const int fd = open_at(walked.current(), name.c_str(), open_flags);
    if (fd >= 0) {
      if (last) return fd;
      walked.enter(fd);
      continue;
    }
    const int error = errno;
    struct stat status;
    if ((error != ELOOP && error != ENOTDIR) ||
        fstatat(walked.current(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode)) {
      return fail(error);
    }
    if (links == Links::kRefused || ++links_followed > kMostLinks) return fail(ELOOP);
    char target[4096];
    const ssize_t length = readlinkat(walked.current(), name.c_str(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) return fail(ENOENT);
    const std::string_view text(target, static_cast<std::size_t>(length));
    if (text.starts_with('/')) return fail(EXDEV);
    push_names(text, names, true);
    if (names.empty()) return open_at(walked.current(), ".", flags);
  }
  return fail(ENOENT);
}

}  // namespace

int open_beneath(int dir_fd, const char* path, int flags, Links links) {
  // One name is one component: beneath the directory by itself, and O_NOFOLLOW refuses a link,
  // a magic one included, as the resolution flags would. The walk opens every file so.
  const std::string_view text = path;
  if (links == Links::kRefused && !text.empty() && text != "." && text != ".." &&
      text.find('/') == std::string_view::npos) {
    return open_at(dir_fd, path, flags | O_NOFOLLOW);
  }
  if (!walk_by_components && !kernel_lacks_openat2) {
    const int fd = open_with_openat2(dir_fd, path, flags, links);
    if (fd >= 0 || errno != ENOSYS) return fd;
    kernel_lacks_openat2 = true;
  }
  return open_by_components(dir_fd, text, flags, links);
}

void use_component_walk(bool on) {
  walk_by_components = on;
}

}  // namespace pwk
