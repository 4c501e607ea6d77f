// The floors a search cannot go below on this machine: walking a tree with readdir, taking each
// entry's type from the listing (fstatat only where the listing has none), and the same walk
// reading every regular file in 32 KiB blocks. A third walk reads as the keyword search has to:
// each file's status fetched before it is opened, the opened file checked to be a regular file,
// and a short block taken as its end. Prints the number of files met.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

bool read_files = false;
bool checked = false;
alignas(4096) unsigned char block[32768];
long files = 0;

void read_file(int dir_fd, const char* name) {
  struct stat status;
  if (checked && fstatat(dir_fd, name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return;
  const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  int fd = openat(dir_fd, name, checked ? flags | O_NOFOLLOW | O_NOATIME : flags);
  if (fd < 0) return;
  if (checked) {
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      while (read(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block)) {
      }
    }
  } else {
    while (read(fd, block, sizeof block) > 0) {
    }
  }
  close(fd);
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
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = IFTODT(status.st_mode);
    }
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
  if (argc != 3 || (std::strcmp(argv[1], "walk") != 0 && std::strcmp(argv[1], "read") != 0 &&
                    std::strcmp(argv[1], "read-checked") != 0)) {
    std::fprintf(stderr, "usage: pwk_floor walk|read|read-checked DIRECTORY\n");
    return 2;
  }
  checked = std::strcmp(argv[1], "read-checked") == 0;
  read_files = checked || std::strcmp(argv[1], "read") == 0;
  int fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  walk(fd);
  std::printf("%ld\n", files);
  return 0;
}
