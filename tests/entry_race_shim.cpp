// A test stand-in for an entry that changes at the worst moment, preloaded into pwk by a test:
// the status call of the entry named PWK_SHIM_AT (in whatever folder) is when it happens, once.
// PWK_SHIM_DO says what: "remove" takes the entry away just before its status is fetched;
// "fifo" moves the FIFO at the path PWK_SHIM_FIFO into the entry's place just after; "eintr"
// makes the first open of the entry fail as if a signal had come; "move out", as the names of
// the folder named PWK_SHIM_AT are first read, moves that folder, or the one at the path
// PWK_SHIM_MOVE, to the path PWK_SHIM_OUTSIDE, writes NEEDLE into the file PWK_SHIM_WRITE there
// (made_outside.txt unless set), and lets 200 microseconds pass before the names are read; a
// read of that folder's names by another thread meanwhile (pwk's walk beside a thread listing
// ahead) waits as long, so that no reading of them comes before the move or soon after it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::atomic<bool> done = false;
// When the folder was moved out ("move out"), on the monotonic clock in microseconds; 0 until
// the move and what follows it are done.
std::atomic<long long> moved_at_us = 0;

long long now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Until 200 microseconds after the move, once it is done.
void wait_past_the_move() {
  while (moved_at_us.load() == 0) usleep(10);
  const long long left = moved_at_us.load() + 200 - now_us();
  if (left > 0) usleep(static_cast<useconds_t>(left));
}

bool is_the_entry(const char* path) {
  const char* at = std::getenv("PWK_SHIM_AT");
  if (!at || !path) return false;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, at) == 0;
}

bool doing(const char* what) {
  const char* action = std::getenv("PWK_SHIM_DO");
  return action && std::strcmp(action, what) == 0;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int mode_of(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, int) : 0;
}

}  // namespace

extern "C" int fstatat(int dir_fd, const char* path, struct stat* status, int flags) noexcept {
  using Real = int (*)(int, const char*, struct stat*, int);
  static const Real real_fstatat = real<Real>("fstatat");
  const bool now = is_the_entry(path) && !done.load();
  if (now && doing("remove") && !done.exchange(true)) unlinkat(dir_fd, path, 0);
  const int result = real_fstatat(dir_fd, path, status, flags);
  if (now && doing("fifo") && !done.exchange(true)) {
    renameat(AT_FDCWD, std::getenv("PWK_SHIM_FIFO"), dir_fd, path);
  }
  return result;
}

extern "C" int openat(int dir_fd, const char* path, int flags, ...) noexcept {
  using Real = int (*)(int, const char*, int, ...);
  static const Real real_openat = real<Real>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const int mode = mode_of(flags, arguments);
  va_end(arguments);
  if (is_the_entry(path) && doing("eintr") && !done.exchange(true)) {
    errno = EINTR;
    return -1;
  }
  return real_openat(dir_fd, path, flags, mode);
}

extern "C" ssize_t getdents64(int dir_fd, void* buffer, size_t size) noexcept {
  using Real = ssize_t (*)(int, void*, size_t);
  static const Real real_getdents64 = real<Real>("getdents64");
  // A reading thread has a table of descriptors of its own.
  char link[64], folder[4096];
  std::snprintf(link, sizeof link, "/proc/thread-self/fd/%d", dir_fd);
  const ssize_t length = readlink(link, folder, sizeof folder - 1);
  if (length > 0 && doing("move out")) {
    folder[length] = '\0';
    const char* outside = std::getenv("PWK_SHIM_OUTSIDE");
    const char* moved = std::getenv("PWK_SHIM_MOVE");
    const char* written = std::getenv("PWK_SHIM_WRITE");
    if (outside && is_the_entry(folder)) {
      if (!done.exchange(true)) {
        if (rename(moved ? moved : folder, outside) == 0) {
          char made[4096];
          std::snprintf(made, sizeof made, "%s/%s", outside,
                        written ? written : "made_outside.txt");
          const int file = open(made, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (file >= 0) {
            if (write(file, "NEEDLE", 6) != 6) unlink(made);
            close(file);
          }
        }
        moved_at_us.store(now_us());
      }
      wait_past_the_move();
    }
  }
  return real_getdents64(dir_fd, buffer, size);
}

// The open that the build's checks of open calls lead to.
extern "C" int __openat_2(int dir_fd, const char* path, int flags) noexcept {
  return openat(dir_fd, path, flags);
}
