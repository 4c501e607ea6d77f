// Folder tree snapshots for the tests.
#include "tests/tree_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pwk {
namespace {

// Bytes beyond this limit are not compared; a change there shows only through the size, times or
// inode.
constexpr std::size_t kContentLimit = 1 << 20;

// Widens the seconds before multiplying, so the product is computed in 64 bits.
int64_t nanoseconds(const timespec& t) {
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void record(const std::string& root, const std::string& relative, dev_t device,
            TreeSnapshot& snapshot) {
  std::string path = relative.empty() ? root : root + "/" + relative;
  struct stat status;
  // An entry that can't be examined, such as one deleted since its folder was listed, is left out
  // of the snapshot.
  if (lstat(path.c_str(), &status) != 0) return;
  EntryState& state = snapshot[relative];
  state.mode = status.st_mode;
  state.size = status.st_size;
  state.mtime_ns = nanoseconds(status.st_mtim);
  state.ctime_ns = nanoseconds(status.st_ctim);
  state.inode = status.st_ino;
  if (S_ISLNK(status.st_mode)) {
    std::vector<char> target(4096);
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    // readlink adds no terminating null, so the length must come from `n`.
    if (n > 0) state.contents.assign(target.data(), static_cast<std::size_t>(n));
  } else if (S_ISREG(status.st_mode)) {
    // O_NOATIME keeps the snapshot from changing access times; Linux refuses it to those who don't
    // own the file, hence the plain second try.
    int fd = open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      // One buffer serves all files; recursion happens only in the folder branch, so no outer call
      // is still using it.
      static std::vector<char> buffer(kContentLimit);
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n > 0) state.contents.assign(buffer.data(), static_cast<std::size_t>(n));
      close(fd);
    }
  } else if (S_ISDIR(status.st_mode) && status.st_dev == device) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* item = readdir(dir)) {
      std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    // Closed before going deeper, so only one folder is open at a time however deep the tree is.
    closedir(dir);
    for (const std::string& name : names)
      record(root, relative.empty() ? name : relative + "/" + name, device, snapshot);
  }
}

}  // namespace

// The root's device is handed down so that record can tell mounted file systems apart. A missing
// root gives an empty snapshot.
TreeSnapshot snapshot_tree(const std::string& root) {
  TreeSnapshot snapshot;
  struct stat status;
  if (lstat(root.c_str(), &status) == 0) record(root, "", status.st_dev, snapshot);
  return snapshot;
}

// Any differing field counts, so a file replaced by an identical copy is "changed" through its
// inode. A renamed one appears twice, as "gone" and as "new".
std::string tree_differences(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::string text;
  for (const auto& [path, state] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      text += "gone: " + path + "\n";
    } else if (!(it->second == state)) {
      text += "changed: " + path + "\n";
    }
  }
  for (const auto& [path, state] : after)
    if (!before.count(path)) text += "new: " + path + "\n";
  return text;
}

}  // namespace pwk
