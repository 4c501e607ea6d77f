// Host directories beneath their drive's root: their identity, their place, and the cache of
// descriptors they take and give up.
#include "platform/dos/folder/host_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_path.h"
#include "platform/dos/folder/host_errors.h"
#include "platform/shared/coarse_clock.h"

namespace pwk {
namespace {

// Paths below an anchor up to this long are opened in one go; the host takes up to 4,095 bytes.
constexpr std::size_t kLongestAnchoredPath = 4000;

// Whether the directory open at `fd` is `dir` as it was known.
bool is_same_dir(int fd, const HostDir& dir) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_dev == dir.device && status.st_ino == dir.inode;
}

std::size_t anchored_length_below(const HostDir& parent, std::string_view name) {
  if (parent.anchor) return name.size();
  if (parent.anchored_length == HostDir::kUnanchored) return HostDir::kUnanchored;
  const std::size_t length =
      parent.anchored_length + (parent.anchored_length != 0 && !name.empty()) + name.size();
  return length <= kLongestAnchoredPath ? length : HostDir::kUnanchored;
}

}  // namespace

HostDir::HostDir(std::shared_ptr<HostDir> parent_dir, std::string dir_name, Links dir_links,
                 int dir_fd)
    : parent(std::move(parent_dir)),
      name(std::move(dir_name)),
      links(dir_links),
      fd(dir_fd),
      drive_root(false),
      anchor(false),
      anchored_length(anchored_length_below(*parent, name)) {}

HostDir::HostDir(std::string path, int root_fd)
    : name(std::move(path)),
      links(Links::kRefused),
      fd(root_fd),
      drive_root(true),
      anchor(true),
      anchored_length(0) {}

HostDir::~HostDir() {
  if (drive_root && fd >= 0) close(fd);
  close_descriptor();
  // A long chain of directories nobody else holds goes one at a time, not by recursion.
  std::shared_ptr<HostDir> above = std::move(parent);
  while (above && above.use_count() == 1) above = std::move(above->parent);
}

void HostDir::close_descriptor() {
  if (fd < 0 || drive_root) return;
  if (counted_by) counted_by->forget(*this);
  close(fd);
  fd = -1;
}

DescriptorCopy::~DescriptorCopy() {
  if (fd >= 0) close(fd);
}

bool HostDir::reading_copy() {
  if (!reading_base && fd >= 0) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) reading_base = std::make_shared<const DescriptorCopy>(copy);
  }
  return reading_base != nullptr;
}

bool HostDir::identify() {
  if (identified) return true;
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return false;
  device = status.st_dev;
  inode = status.st_ino;
  identified = true;
  return true;
}

// The path is written from its end, each name before the one below it.
HostDir& HostDir::anchor_of(std::string* path) {
  if (path) path->assign(anchored_length, '/');
  std::size_t end = anchored_length;
  HostDir* at = this;
  for (; !at->anchor; at = at->parent.get()) {
    if (!path || at->name.empty()) continue;
    if (end < anchored_length) --end;  // the "/" after it
    end -= at->name.size();
    path->replace(end, at->name.size(), at->name);
  }
  return *at;
}

int HostDir::open_anchored(int flags, std::string& path) {
  const HostDir& from = anchor_of(&path);
  return open_beneath(from.fd, path.c_str(), flags, Links::kRefused);
}

bool HostDir::found_in_place(int64_t now_ms) {
  placed_ms = now_ms;
  if (!identify()) return true;
  std::string path;
  const int found = open_anchored(O_PATH | O_DIRECTORY, path);
  const int host_errno = errno;
  if (found >= 0) {
    const bool same = is_same_dir(found, *this);
    close(found);
    // The directories above it are then where they were found too.
    for (HostDir* above = parent.get(); same && !above->anchor; above = above->parent.get()) {
      above->placed_ms = now_ms;
    }
    if (same) return true;
  }
  lost = true;
  if (found < 0 && is_out_of_descriptors(host_errno)) lost_error = kErrorTooManyOpenFiles;
  parent->doubt_place(now_ms);
  return false;
}

// The root itself, and a start reached through a link, are anchors.
void anchor_search_start(HostDir& start) {
  if (start.anchored_length != 0 && start.anchored_length != HostDir::kUnanchored &&
      start.identify()) {
    std::string path;
    const int found = start.open_anchored(O_PATH | O_DIRECTORY, path);
    const bool as_named = found >= 0 && is_same_dir(found, start);
    if (found >= 0) close(found);
    if (as_named) {
      start.placed_ms = coarse_now_ms();
      return;
    }
  }
  start.anchor = true;
}

int OpenDirectories::fd_of(HostDir& dir) {
  if (dir.fd < 0 && !dir.drive_root && !dir.lost) reopen(dir);
  dir.last_use = ++clock_;
  return dir.fd;
}

void OpenDirectories::opened(HostDir& dir) {
  dir.counted_by = this;
  dir.last_use = ++clock_;
  held_.push_back(&dir);
  if (held_.size() <= limit_) return;
  auto oldest = std::min_element(held_.begin(), held_.end(), [&dir](HostDir* a, HostDir* b) {
    return a != &dir && (b == &dir || a->last_use < b->last_use);
  });
  // It is taken again later only as the directory it is now.
  HostDir& given_up = **oldest;
  given_up.identify();
  given_up.close_descriptor();
}

void OpenDirectories::forget(HostDir& dir) {
  dir.counted_by = nullptr;
  held_.erase(std::find(held_.begin(), held_.end(), &dir));
}

void OpenDirectories::reopen_from_child(HostDir& dir, int child_fd) {
  if (!dir.identified) return;
  int fd;
  do fd = openat(child_fd, "..", kDirFlags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  if (!is_same_dir(fd, dir)) {
    close(fd);
    return;
  }
  dir.fd = fd;
  opened(dir);
}

// Opens `dir` again by its path beneath its anchor; one whose path is too long for that, beneath
// the nearest directory above it that holds its descriptor, each directory on the way by its own
// name and rule for links. Every one must be the directory it was, or it (and on the long way,
// those below it) are lost.
void OpenDirectories::reopen(HostDir& dir) {
  auto lose = [](HostDir& lost, int host_errno) {
    lost.lost = true;
    if (is_out_of_descriptors(host_errno)) lost.lost_error = kErrorTooManyOpenFiles;
  };
  if (dir.anchored_length != HostDir::kUnanchored) {
    std::string path;
    const int fd = dir.identified ? dir.open_anchored(kDirFlags, path) : -1;
    const int host_errno = errno;
    if (fd < 0 || !is_same_dir(fd, dir)) {
      if (fd >= 0) close(fd);
      lose(dir, fd < 0 ? host_errno : 0);
      return;
    }
    dir.fd = fd;
    dir.placed_ms = coarse_now_ms();
    opened(dir);
    return;
  }
  std::vector<HostDir*> closed;
  HostDir* open = &dir;
  while (open && open->fd < 0 && !open->lost) {
    closed.push_back(open);
    open = open->parent.get();
  }
  for (auto at = closed.rbegin(); at != closed.rend(); ++at) {
    HostDir& next = **at;
    const int fd = open && !open->lost && open->fd >= 0
                       ? open_beneath(open->fd, next.name.c_str(), kDirFlags, next.links)
                       : -1;
    const int host_errno = errno;
    if (fd < 0 || !next.identified || !is_same_dir(fd, next)) {
      if (fd >= 0) close(fd);
      for (auto lost = at; lost != closed.rend(); ++lost) lose(**lost, fd < 0 ? host_errno : 0);
      return;
    }
    next.fd = fd;
    opened(next);
    open = &next;
  }
}

}  // namespace pwk
