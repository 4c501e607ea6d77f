// A test stand-in for a folder that is slow to list, preloaded into pwk by a test: the first
// read of the entries of any folder named "slow" waits three seconds.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) noexcept {
  using Real = ssize_t (*)(int, void*, size_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getdents64"));
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path);
  if (n >= 5 && std::memcmp(path + n - 5, "/slow", 5) == 0 && lseek(fd, 0, SEEK_CUR) == 0) {
    sleep(3);
  }
  return real(fd, buffer, size);
}
