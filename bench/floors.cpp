// The floors a search cannot go below on this machine: walking a tree with readdir, taking each
// entry's type from the listing (fstatat only where the listing has none), and the same walk
// reading every regular file in 32 KiB blocks. A third walk reads as the keyword search has to:
// each file's status fetched before it is opened, the opened file checked to be a regular file,
// and a short block taken as its end. The parallel floor reads as that third walk does, on
// reading threads: the walk lists each folder and hands its regular files on in runs of up to
// sixteen, and a thread opens the run's folder once and reads its files beneath it. Prints the
// number of files met.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// Up to sixteen regular files of one folder, named by the folder's path below the root.
struct Run {
  std::string folder;
  std::vector<std::string> names;
};

// Between the walk and the reading threads of the parallel floor.
struct Runs {
  int root_fd = -1;
  std::mutex mutex;
  std::condition_variable work;
  std::deque<Run> queued;
  bool walked = false;
};
Runs* parallel = nullptr;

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

void queue_run(Run& run) {
  if (run.names.empty()) return;
  {
    const std::lock_guard<std::mutex> lock(parallel->mutex);
    parallel->queued.push_back(std::move(run));
  }
  parallel->work.notify_one();
  run.names.clear();
}

void read_runs() {
  std::vector<unsigned char> buffer(sizeof block);
  for (;;) {
    Run run;
    {
      std::unique_lock<std::mutex> lock(parallel->mutex);
      parallel->work.wait(lock, [] { return parallel->walked || !parallel->queued.empty(); });
      if (parallel->queued.empty()) return;
      run = std::move(parallel->queued.front());
      parallel->queued.pop_front();
    }
    const int dir_fd = run.folder.empty() ? dup(parallel->root_fd)
                                          : openat(parallel->root_fd, run.folder.c_str(),
                                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir_fd < 0) continue;
    for (const std::string& name : run.names) read_file(dir_fd, name.c_str(), buffer.data());
    close(dir_fd);
  }
}

void walk(int dir_fd, const std::string& folder = "") {
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return;
  }
  Run run{folder, {}};
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = IFTODT(status.st_mode);
    }
    if (type == DT_DIR) {
      int sub = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub >= 0)
        walk(sub, folder.empty() ? std::string(name) : folder + "/" + std::string(name));
      continue;
    }
    ++files;
    if (!read_files || type != DT_REG) continue;
    if (!parallel) {
      read_file(dirfd(dir), entry->d_name);
      continue;
    }
    run.names.emplace_back(name);
    if (run.names.size() == 16) queue_run(run);
  }
  if (parallel) queue_run(run);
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
  Runs runs;
  runs.root_fd = fd;
  parallel = &runs;
  std::vector<std::thread> threads;
  for (int i = 0; i < std::max(1, std::atoi(argv[3])); ++i) threads.emplace_back(read_runs);
  walk(dup(fd));
  {
    const std::lock_guard<std::mutex> lock(runs.mutex);
    runs.walked = true;
  }
  runs.work.notify_all();
  for (std::thread& thread : threads) thread.join();
  std::printf("%ld\n", files);
  return 0;
}
