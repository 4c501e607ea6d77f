// The floors a search cannot go below on this machine: walking a tree with readdir, taking each
// entry's type from the listing (fstatat only where the listing has none), and the same walk
// reading every regular file in 32 KiB blocks. A third walk reads as the keyword search has to:
// each file's status fetched before it is opened, the opened file checked to be a regular file,
// and a short block taken as its end. The parallel floor reads as that third walk does, on a
// number of threads that each take a folder, list it, hand its folders on and read its files, in
// no order. Prints the number of files met.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

bool read_files = false;
bool checked = false;
alignas(4096) unsigned char block[32768];
long files = 0;

// The folders the threads of the parallel floor still have to list, by their paths below the
// root; `pending` counts them and those being listed, so that the threads end when it is 0.
struct Folders {
  int root_fd = -1;
  std::mutex mutex;
  std::condition_variable work;
  std::vector<std::string> queued;
  long pending = 0;
  long files = 0;
};
Folders* parallel = nullptr;

// The type of a listed entry, asked of the file system where the listing does not say; DT_UNKNOWN
// when the entry is gone.
unsigned char entry_type(DIR* dir, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat status;
  if (fstatat(dirfd(dir), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  return IFTODT(status.st_mode);
}

void read_file(int dir_fd, const char* name, unsigned char* buffer = block) {
  struct stat status;
  if (checked && fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return;
  const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  int fd = openat(dir_fd, name, checked ? flags | O_NOFOLLOW | O_NOATIME : flags);
  if (fd < 0) return;
  if (checked) {
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      while (read(fd, buffer, sizeof block) == static_cast<ssize_t>(sizeof block)) {
      }
    }
  } else {
    while (read(fd, buffer, sizeof block) > 0) {
    }
  }
  close(fd);
}

// One thread of the parallel floor: takes a folder, lists it, queues its folders and reads its
// regular files as the third walk does.
void read_folders() {
  std::vector<unsigned char> buffer(sizeof block);
  std::vector<std::string> found;
  long counted = 0;
  for (;;) {
    std::string folder;
    {
      std::unique_lock<std::mutex> lock(parallel->mutex);
      parallel->work.wait(lock, [] { return parallel->pending == 0 || !parallel->queued.empty(); });
      if (parallel->queued.empty()) break;
      folder = std::move(parallel->queued.back());
      parallel->queued.pop_back();
    }
    const int dir_fd = openat(parallel->root_fd, folder.empty() ? "." : folder.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    DIR* dir = dir_fd < 0 ? nullptr : fdopendir(dir_fd);
    found.clear();
    while (dir) {
      dirent* entry = readdir(dir);
      if (!entry) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const unsigned char type = entry_type(dir, *entry);
      if (type == DT_UNKNOWN) continue;
      if (type == DT_DIR) {
        found.push_back(folder.empty() ? std::string(name) : folder + "/" + std::string(name));
        continue;
      }
      ++counted;
      if (type == DT_REG) read_file(dirfd(dir), entry->d_name, buffer.data());
    }
    if (dir) {
      closedir(dir);
    } else if (dir_fd >= 0) {
      close(dir_fd);
    }
    bool ended = false;
    {
      const std::lock_guard<std::mutex> lock(parallel->mutex);
      parallel->pending += static_cast<long>(found.size()) - 1;
      for (std::string& below : found) parallel->queued.push_back(std::move(below));
      ended = parallel->pending == 0;
    }
    if (ended || found.size() > 1) parallel->work.notify_all();
    if (!found.empty()) parallel->work.notify_one();
  }
  const std::lock_guard<std::mutex> lock(parallel->mutex);
  parallel->files += counted;
}

void walk(int dir_fd) {
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const unsigned char type = entry_type(dir, *entry);
    if (type == DT_UNKNOWN) continue;
    if (type == DT_DIR) {
      int sub = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub >= 0) walk(sub);
      continue;
    }
    ++files;
    if (read_files && type == DT_REG) read_file(dirfd(dir), entry->d_name);
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const bool parallel_read = argc == 4 && std::strcmp(argv[1], "read-parallel") == 0;
  if (!parallel_read &&
      (argc != 3 || (std::strcmp(argv[1], "walk") != 0 && std::strcmp(argv[1], "read") != 0 &&
                     std::strcmp(argv[1], "read-checked") != 0))) {
    std::fprintf(stderr,
                 "usage: pwk_floor walk|read|read-checked DIRECTORY\n"
                 "       pwk_floor read-parallel DIRECTORY THREADS\n");
    return 2;
  }
  checked = parallel_read || std::strcmp(argv[1], "read-checked") == 0;
  read_files = checked || std::strcmp(argv[1], "read") == 0;
  int fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  if (!parallel_read) {
    walk(fd);
    std::printf("%ld\n", files);
    return 0;
  }
  Folders folders;
  folders.root_fd = fd;
  folders.queued.emplace_back();
  folders.pending = 1;
  parallel = &folders;
  std::vector<std::thread> threads;
  for (int i = 0; i < std::max(1, std::atoi(argv[3])); ++i) threads.emplace_back(read_folders);
  for (std::thread& thread : threads) thread.join();
  std::printf("%ld\n", folders.files);
  return 0;
}
