// The floors a search cannot go below on this machine: walking a tree with readdir, taking each
// entry's type from the listing (fstatat only where the listing has none), and the same walk
// reading every regular file in 32 KiB blocks. A third walk reads as the keyword search has to:
// each file's status fetched before it is opened, the opened file checked to be a regular file,
// and a short block taken as its end. The parallel floors read as that third walk does, on a
// number of threads that take folders from a list made before they start by one atomic index,
// with no lock and no waiting, each with a table of descriptors of its own: each opens its folder by its path beneath the tree's root, and
// either lists it (`read-parallel`, the folders listed by a `list` run) or reads the files the
// list names in it (`read-parallel-files`, the files listed too). Prints the number of files met (the parallel floors: of regular files).
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

bool read_files = false;
bool checked = false;
alignas(4096) unsigned char block[32768];
long files = 0;

// A folder of the list the parallel floors take, by its path below the root ("." for the root),
// with the names of its regular files where the files are listed too.
struct ListedFolder {
  std::string path;
  std::vector<std::string> files;
};

// The folders the threads of a parallel floor take, each once, by the next index.
struct FolderList {
  int root_fd = -1;
  bool files_listed = false;
  std::vector<ListedFolder> folders;
  std::atomic<std::size_t> next{0};
  std::atomic<long> files{0};
};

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

// One thread of a parallel floor: takes folders by the next index until none is left, lists
// each or takes its files from the list, and reads its regular files as the third walk does.
void read_folders(FolderList& list) {
  // A table of descriptors of its own, as pwk's reading threads take: opens and closes on one
  // shared table wait for each other.
  unshare(CLONE_FILES);
  std::vector<unsigned char> buffer(sizeof block);
  long counted = 0;
  for (std::size_t i; (i = list.next.fetch_add(1, std::memory_order_relaxed)) <
                      list.folders.size();) {
    const ListedFolder& folder = list.folders[i];
    const int dir_fd = openat(list.root_fd, folder.path.c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir_fd < 0) continue;
    if (list.files_listed) {
      for (const std::string& name : folder.files) read_file(dir_fd, name.c_str(), buffer.data());
      counted += static_cast<long>(folder.files.size());
      close(dir_fd);
      continue;
    }
    DIR* dir = fdopendir(dir_fd);
    if (!dir) {
      close(dir_fd);
      continue;
    }
    while (dirent* entry = readdir(dir)) {
      if (entry_type(dir, *entry) != DT_REG) continue;
      ++counted;
      read_file(dir_fd, entry->d_name, buffer.data());
    }
    closedir(dir);
  }
  list.files += counted;
}

// Every folder of the tree below `dir_fd`, at `path`, in the walk's order, each with the names of
// its regular files: "D PATH", then "F NAME" for each file, one a line.
void list_tree(int dir_fd, const std::string& path) {
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return;
  }
  std::printf("D %s\n", path.c_str());
  std::vector<std::string> folders;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const unsigned char type = entry_type(dir, *entry);
    if (type == DT_DIR) folders.emplace_back(name);
    if (type == DT_REG) std::printf("F %s\n", entry->d_name);
  }
  for (const std::string& name : folders) {
    const int sub = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub >= 0) list_tree(sub, path == "." ? name : path + "/" + name);
  }
  closedir(dir);
}

int read_parallel(int root_fd, const char* list_path, int threads, bool files_listed) {
  FolderList list;
  list.root_fd = root_fd;
  list.files_listed = files_listed;
  std::ifstream in(list_path);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("D ")) {
      list.folders.push_back({line.substr(2), {}});
    } else if (files_listed && line.starts_with("F ") && !list.folders.empty()) {
      list.folders.back().files.push_back(line.substr(2));
    }
  }
  if (list.folders.empty()) {
    std::fprintf(stderr, "%s: no folder listed\n", list_path);
    return 1;
  }
  std::vector<std::thread> running;
  for (int i = 0; i < std::max(1, threads); ++i) running.emplace_back(read_folders, std::ref(list));
  for (std::thread& thread : running) thread.join();
  std::printf("%ld\n", list.files.load());
  return 0;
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
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool parallel = mode == "read-parallel" || mode == "read-parallel-files";
  if (parallel ? argc != 5
               : argc != 3 || (mode != "walk" && mode != "read" && mode != "read-checked" &&
                               mode != "list")) {
    std::fprintf(stderr,
                 "usage: pwk_floor walk|read|read-checked|list DIRECTORY\n"
                 "       pwk_floor read-parallel|read-parallel-files DIRECTORY LIST THREADS\n");
    return 2;
  }
  checked = parallel || mode == "read-checked";
  read_files = checked || mode == "read";
  int fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  if (parallel) return read_parallel(fd, argv[3], std::atoi(argv[4]), mode == "read-parallel-files");
  if (mode == "list") {
    list_tree(fd, ".");
    return 0;
  }
  walk(fd);
  std::printf("%ld\n", files);
  return 0;
}
