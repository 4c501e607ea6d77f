// A test stand-in for a slow host, preloaded into pwk by a test: every read of the entries of a
// folder named "slow" waits SLOW_LISTING_MS milliseconds (3000 unless set) and delivers at most
// SLOW_LISTING_BYTES bytes when that is set; a read of a file named "hang.txt" never comes
// back, as on a network that hangs; a read at an offset of SLOW_IMAGE_FROM bytes or more of a
// disk image named "slow.img" waits SLOW_IMAGE_MS milliseconds, where that is set.
// A read of the slow folder, after the first SLOW_HOLD_AFTER of them, is held before its wait
// until the file SLOW_UNTIL names exists, where that is set, and until a key has come on
// standard input, where SLOW_UNTIL_KEY is set: a test that looks at the screen while pwk
// waits, or types a key then, can be as late as it may be.
// The shim's own pread and pread64 stand where the checked inline forms of the C library's
// headers would.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the descriptor `fd` is open at a path that ends in `end`. A reading thread of pwk has
// a descriptor table of its own.
bool opened_at(int fd, const char* end) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/thread-self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path);
  const auto length = static_cast<ssize_t>(std::strlen(end));
  return n >= length && std::memcmp(path + n - length, end, static_cast<size_t>(length)) == 0;
}

long setting(const char* name, long otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? std::atol(value) : otherwise;
}

// Waits as SLOW_UNTIL and SLOW_UNTIL_KEY say. Once a key has come, no read waits for one again,
// though pwk has read it since.
void hold() {
  static std::atomic<int> reads{0};
  if (reads++ < setting("SLOW_HOLD_AFTER", 0)) return;
  if (const char* until = std::getenv("SLOW_UNTIL"); until && *until) {
    struct stat status;
    while (stat(until, &status) != 0) usleep(10000);
  }
  static std::atomic<bool> key_came{false};
  if (setting("SLOW_UNTIL_KEY", 0) != 0) {
    int waiting = 0;
    while (!key_came && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) {
      usleep(10000);
    }
    key_came = true;
  }
}

}  // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) noexcept {
  using Real = ssize_t (*)(int, void*, size_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getdents64"));
  if (opened_at(fd, "/slow")) {
    hold();
    usleep(static_cast<useconds_t>(setting("SLOW_LISTING_MS", 3000) * 1000));
    const long most = setting("SLOW_LISTING_BYTES", 0);
    if (most > 0 && size > static_cast<size_t>(most)) size = static_cast<size_t>(most);
  }
  return real(fd, buffer, size);
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  using Real = ssize_t (*)(int, void*, size_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "read"));
  if (opened_at(fd, "/hang.txt")) {
    for (;;) pause();
  }
  return real(fd, buffer, size);
}

namespace {

ssize_t read_image_at(int fd, void* buffer, size_t size, off_t offset) {
  using Real = ssize_t (*)(int, void*, size_t, off_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pread64"));
  const long wait_ms = setting("SLOW_IMAGE_MS", 0);
  if (wait_ms > 0 && offset >= setting("SLOW_IMAGE_FROM", 0) && opened_at(fd, "/slow.img")) {
    usleep(static_cast<useconds_t>(wait_ms * 1000));
  }
  return real(fd, buffer, size, offset);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  return read_image_at(fd, buffer, size, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  return read_image_at(fd, buffer, size, offset);
}
