// The DOS services over this machine: drives from the drive mapping, the directory search,
// files opened through it, and the process's arguments and environment.
#include "platform/dos/host/host_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/letters.h"
#include "platform/dos/disk/image/met_images.h"
#include "platform/dos/folder/host_search.h"
#include "platform/dos/host/host_drives.h"
#include "platform/dos/thread_start.h"
#include "platform/dos/volume/dos_session.h"

namespace pwk {
namespace {

std::string working_directory() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The descriptors the main flow needs besides the directories it keeps open: two drive roots
// (the search's and the start's), the start directory of the search, the copy that the reading
// threads open beneath, one more at a time for a file, for a directory opened before another
// gives its descriptor up, or for a directory looked for at its place, and a disk image met
// before, still open while the threads read its files.
constexpr int kMainFlowDescriptors = 6;
constexpr int kMostHeldDirectories = 64;
// What a reading thread holds at most: the directory it reads in, and a file.
constexpr int kReadingThreadDescriptors = 2;
constexpr int kMostReadingThreads = 64;
// The disk images met that may be open at once beyond the one being walked and the one before.
constexpr int kMostOpenImages = 64;

// How many descriptors below `limit` are open now; counted in /proc/self/fd, or else tried one
// by one.
int open_descriptors(int limit) {
  int count = 0;
  if (DIR* listing = opendir("/proc/self/fd")) {
    const int own = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own && fd < limit) ++count;
    }
    closedir(listing);
    return count;
  }
  for (int fd = 0; fd < std::min(limit, 4096); ++fd) count += fcntl(fd, F_GETFD) >= 0;
  return count;
}

// How the descriptors the process may still open, found at start, are shared: the main flow's
// own, then the directories it keeps open (at least one, half of the rest, at most 64), then
// two for each reading thread. The threads read with descriptor tables of their own where the
// host allows it, and then need only room for their two in their copy of the main flow's.
struct DescriptorBudget {
  std::size_t held_directories;
  int reading_threads;
  int images;  // what is left for more disk images met, open while threads read their files
};

// The address space a reading thread takes: its stack and guard page, its buffer and its share
// of the files read ahead.
constexpr uint64_t kReadingThreadAddressSpace = kReadingThreadStack + 128 * 1024;
// What the main flow keeps free for itself, beyond what the process has taken so far; of the
// rest the threads take no more than a quarter, since a large folder's listing may need more.
constexpr uint64_t kMainFlowHeadroom = 8 << 20;

// How many reading threads the address space and data the process may still take leave room
// for.
int threads_memory_allows() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0, shared = 0, text = 0, library = 0, data = 0;
  if (!(statm >> size >> resident >> shared >> text >> library >> data)) {
    return kMostReadingThreads;
  }
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  auto left = [](int resource, uint64_t taken) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return limit.rlim_cur > taken ? limit.rlim_cur - taken : 0;
  };
  const uint64_t room = std::min(left(RLIMIT_AS, size * page), left(RLIMIT_DATA, data * page));
  if (room <= kMainFlowHeadroom) return 0;
  return static_cast<int>(std::min<uint64_t>(
      (room - kMainFlowHeadroom) / 4 / kReadingThreadAddressSpace, kMostReadingThreads));
}

DescriptorBudget descriptor_budget() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return {kMostHeldDirectories, kMostReadingThreads, kMostOpenImages};
  }
  const int most = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1 << 20)
                       ? 1 << 20
                       : static_cast<int>(limit.rlim_cur);
  const int left = most - open_descriptors(most) - kMainFlowDescriptors;
  const int held = std::clamp(left / 2, 1, kMostHeldDirectories);
  const int threads = std::clamp((left - held) / kReadingThreadDescriptors, 0, kMostReadingThreads);
  const int images = std::clamp(left - held - threads * kReadingThreadDescriptors, 0, kMostOpenImages);
  return {static_cast<std::size_t>(held), threads, images};
}

int processors() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

class HostDos : public DosServices {
 public:
  HostDos(int argc, char** argv, char** envp)
      : budget_(descriptor_budget()),
        session_(std::make_shared<DosSession>()),
        folders_(std::make_shared<FolderContext>(budget_.held_directories, session_)),
        drives_(folders_, processors()),
        envp_(envp) {
    drives_.load(envp, working_directory());
    folders_->mounts.load("/proc/self/mounts");
    folders_->user = geteuid();
    std::string command_tail;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) command_tail += ' ';
      command_tail += argv[i];
    }
    parameters_ = split_parameters(command_tail);
  }

  ~HostDos() override { session_->close_files(); }

  // --- Drives and directories.
  std::string get_current_dir() override {
    const int drive = drives_.current_drive();
    return std::string(1, static_cast<char>('A' + drive)) + ":\\" +
           join_names(drives_.current_dir(drive));
  }

  void change_dir(std::string_view path) override {
    if (path.size() >= 2 && path[1] == ':') {
      const int drive = raise_letter(path[0]) - 'A';
      if (drive < 0 || drive >= 26 || drives_.mapping(drive).empty()) return;
      drives_.set_current_drive(drive);
      if (path.size() == 2) return;
    }
    set_dir_on_drive(path);
  }

  bool set_dir_on_drive(std::string_view path) override {
    DosPath parsed;
    if (!drives_.parse(path, parsed)) return fail(kErrorPathNotFound) == 0;
    if (!drives_.ready(parsed.drive)) return fail(kErrorNotReady) == 0;
    if (const uint16_t error = drives_.volume(parsed.drive).find_directory(parsed.names)) {
      return fail(error) == 0;
    }
    drives_.set_current_dir(parsed.drive, std::move(parsed.names));
    return true;
  }

  int64_t disk_free(uint8_t drive) override {
    Volume* volume = ready_volume(drive);
    return volume ? volume->disk_free() : -1;
  }

  int64_t disk_size(uint8_t drive) override {
    Volume* volume = ready_volume(drive);
    return volume ? volume->disk_size() : -1;
  }

  std::string drive_fault(char letter) override { return drives_.fault(letter); }
  std::vector<std::string> ignored_drive_settings() override { return drives_.ignored(); }
  DriveReport drive_report(char letter) override { return drives_.report(letter); }

  // --- The directory search.
  uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry,
                      const ListingCheck& keep_listing) override {
    entry.search.reset();
    const SearchPath split = split_search_path(path);
    DosPath parsed;
    if (!drives_.parse(split.dir, parsed)) return fail(kErrorPathNotFound);
    if (!drives_.ready(parsed.drive)) return fail(kErrorNotReady);
    const uint16_t status =
        drives_.volume(parsed.drive)
            .find_first(parsed.names, split.pattern, attributes, entry, keep_listing);
    return status == 0 ? 0 : fail(status);
  }

  void search_images_as_folders() override {
    if (!folders_->images) folders_->images = met_image_opener(session_, 2 + budget_.images, processors());
  }

  // --- Files.
  uint32_t read_block(int handle, uint8_t* destination, uint32_t count) override {
    VolumeFile* file = session_->file(handle);
    if (!file) {
      session_->fail_file(kErrorInvalidHandle);
      return 0;
    }
    uint16_t error = 0;
    const uint32_t done = file->read_block(destination, count, error);
    if (error != 0) session_->fail_file(error);
    return done;
  }

  void close_file(int handle) override {
    if (const uint16_t error = session_->close_file(handle)) session_->fail_file(error);
  }

  uint16_t file_status() override { return session_->take_file_status(); }

  // --- The process.
  int available_processors() override { return processors(); }
  int reading_thread_room() override {
    return std::min(budget_.reading_threads, threads_memory_allows());
  }
  // A descriptor table of the thread's own: the kernel then takes no lock shared with the other
  // threads at every open and close. Where the host refuses it, the thread shares the main
  // flow's, which the budget leaves room for; and so it does where images are searched as
  // folders, since the walk opens each image it meets after the threads have started, and the
  // threads read the image's files through its descriptor.
  void start_reading_thread() override {
    if (!folders_->images) unshare(CLONE_FILES);
  }

  bool get_ctrl_break() override { return ctrl_break_; }
  void set_ctrl_break(bool on) override { ctrl_break_ = on; }

  std::string get_env(std::string_view name) override {
    const std::string prefix = upcase_copy(name) + '=';
    for (char** variable = envp_; variable && *variable; ++variable) {
      std::string_view text = *variable;
      if (text.starts_with(prefix)) return std::string(text.substr(prefix.size(), 255));
    }
    return "";
  }

  int param_count() override { return static_cast<int>(parameters_.size()); }

  std::string param_text(int n) override {
    return n >= 1 && n <= param_count() ? parameters_[static_cast<std::size_t>(n - 1)] : "";
  }

  uint16_t get_extended_error() override { return session_->last_error(); }

 private:
  // The volume of `drive` (0 the current one, 1 A:) when it can be read; null otherwise.
  Volume* ready_volume(uint8_t drive) {
    const int index = drive == 0 ? drives_.current_drive() : drive - 1;
    if (index < 0 || index >= 26 || !drives_.ready(index)) return nullptr;
    return &drives_.volume(index);
  }

  uint16_t fail(uint16_t error) { return session_->fail(error); }

  DescriptorBudget budget_;
  std::shared_ptr<DosSession> session_;
  std::shared_ptr<FolderContext> folders_;
  HostDrives drives_;
  char** envp_;
  std::vector<std::string> parameters_;
  bool ctrl_break_ = false;
};

}  // namespace

std::unique_ptr<DosServices> open_host_dos(int argc, char** argv, char** envp) {
  return std::make_unique<HostDos>(argc, argv, envp);
}

}  // namespace pwk
