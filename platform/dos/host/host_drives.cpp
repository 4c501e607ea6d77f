// The drive mapping, typed directories found beneath a drive's root, and the host-to-DOS error
// table.
#include "platform/dos/host/host_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/letters.h"
#include "platform/dos/host/beneath_open.h"

namespace pwk {
namespace {

constexpr std::string_view kDriveVariable = "PWK_DRIVE_";

// The mapped directory made absolute against `cwd`, with "." and ".." taken out, without a
// closing "/".
std::string normal_absolute(std::string_view dir, std::string_view cwd) {
  std::filesystem::path path(dir);
  if (path.is_relative()) path = std::filesystem::path(cwd) / path;
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string real_path(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// The names of `rest`, a host path below a drive's root, or none when one of them cannot be
// written in a DOS path.
DirNames names_of(std::string_view rest) {
  DirNames names;
  while (!rest.empty()) {
    std::size_t end = rest.find('/');
    std::string_view name = rest.substr(0, end);
    if (name.find('\\') != std::string_view::npos) return {};
    if (!name.empty()) names.emplace_back(name);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return names;
}

std::string joined(std::string_view path, std::string_view name) {
  std::string text(path);
  if (!text.empty()) text += '/';
  text += name;
  return text;
}

// A typed directory that is not there, or leads out of the drive, is a path not found.
uint16_t typed_dir_error(int host_errno) {
  switch (host_errno) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EXDEV:
    case ENAMETOOLONG:
      return kErrorPathNotFound;
    default:
      return dos_error(host_errno);
  }
}

bool is_dir_beneath(int root_fd, const std::string& path) {
  const int fd = open_beneath(root_fd, path.c_str(), O_PATH | O_DIRECTORY, Links::kFollowedBeneath);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Replaces `name` by the first name in byte order in the directory `parent` (below the root)
// that is the same regardless of case and is a directory; false when there is none.
bool find_dir_regardless_of_case(int root_fd, const std::string& parent, std::string& name) {
  const int fd =
      open_beneath(root_fd, parent.c_str(), O_RDONLY | O_DIRECTORY, Links::kFollowedBeneath);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(dir)) {
    std::string_view found = entry->d_name;
    if (found != name && same_name_ignoring_case(found, name)) candidates.emplace_back(found);
  }
  closedir(dir);
  std::sort(candidates.begin(), candidates.end());
  for (std::string& candidate : candidates) {
    if (is_dir_beneath(root_fd, joined(parent, candidate))) {
      name = std::move(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace

void HostDrives::load(char** envp, std::string_view cwd) {
  for (char** variable = envp; variable && *variable; ++variable) {
    std::string_view text = *variable;
    if (const std::string_view misnamed = misnamed_drive_variable(text); !misnamed.empty()) {
      ignored_.emplace_back(misnamed);
      continue;
    }
    if (!text.starts_with(kDriveVariable) || text.size() < kDriveVariable.size() + 2) continue;
    char letter = text[kDriveVariable.size()];
    if (letter < 'A' || letter > 'Z' || text[kDriveVariable.size() + 1] != '=') continue;
    std::string_view dir = text.substr(kDriveVariable.size() + 2);
    roots_[letter - 'A'] = dir.empty() ? std::string() : normal_absolute(dir, cwd);
    named_[letter - 'A'] = true;
    any_named_ = true;
  }
  if (!any_named_) roots_[2] = "/";
  // Without a mapped directory that holds the working directory, the lowest letter with a
  // directory, else the lowest letter named at all, is current at its root.
  current_drive_ = -1;
  for (int drive = 0; drive < 26 && current_drive_ < 0; ++drive) {
    if (!roots_[drive].empty()) current_drive_ = drive;
  }
  for (int drive = 0; drive < 26 && current_drive_ < 0; ++drive) {
    if (named_[drive]) current_drive_ = drive;
  }
  std::size_t deepest = 0;
  for (int drive = 0; drive < 26; ++drive) {
    if (roots_[drive].empty()) continue;
    std::string real = real_path(roots_[drive]);
    if (real == "/") real.clear();
    bool holds = cwd == real ||
                 (cwd.starts_with(real) && cwd.size() > real.size() && cwd[real.size()] == '/');
    if (holds && real.size() + 1 > deepest) {
      deepest = real.size() + 1;
      current_drive_ = drive;
      current_dirs_[drive] = names_of(cwd.substr(real.size()));
    }
  }
}

bool HostDrives::parse(std::string_view path, DosPath& out) const {
  return parse_dos_path(path, current_drive_, current_dirs_, out) && !roots_[out.drive].empty();
}

std::shared_ptr<HostDir> HostDrives::root(int drive) {
  if (roots_[drive].empty()) return nullptr;
  if (!opened_roots_[drive]) {
    const int fd = open(roots_[drive].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) root_errors_[drive] = errno;
    opened_roots_[drive] = std::make_shared<HostDir>(roots_[drive], fd);
  }
  return opened_roots_[drive];
}

bool HostDrives::ready(int drive) {
  std::shared_ptr<HostDir> dir = root(drive);
  return dir && dir->fd >= 0;
}

std::string HostDrives::fault(char letter) {
  const char raised = raise_letter(letter);
  if (raised < 'A' || raised > 'Z') return "A drive is named by a letter from A to Z.";
  const int drive = raised - 'A';
  const std::string variable = std::string(kDriveVariable) + raised;
  const std::string stands_for = std::string(" that drive ") + raised + ": stands for";
  if (roots_[drive].empty()) {
    if (named_[drive]) return variable + " is empty: set it to the folder" + stands_for + ".";
    // Without any mapping C: is the host's root; once one is set, only the drives set are mapped.
    const std::string keep_c = any_named_ ? "" : ", and PWK_DRIVE_C=/ to keep C: as /";
    return "Set " + variable + " to the folder" + stands_for + keep_c + ".";
  }
  const std::string folder = "The folder " + roots_[drive] + stands_for;
  if (ready(drive)) {
    // Open once, it may still fail to open again, as for want of descriptors.
    const int fd = open(roots_[drive].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return "";
    }
    return folder + " cannot be opened: " + std::strerror(errno) + ".";
  }
  if (root_errors_[drive] == ENOENT) return folder + " is missing.";
  return folder + " cannot be opened: " + std::strerror(root_errors_[drive]) + ".";
}

int HostDrives::open_dir(DosPath& path, std::string& host_names, uint16_t& error) {
  std::shared_ptr<HostDir> drive_root = root(path.drive);
  if (!drive_root || drive_root->fd < 0) {
    error = drive_root ? kErrorNotReady : kErrorPathNotFound;
    return -1;
  }
  const int root_fd = drive_root->fd;
  host_names.clear();
  for (std::string& name : path.names) {
    std::string exact = joined(host_names, name);
    const int fd =
        open_beneath(root_fd, exact.c_str(), O_PATH | O_DIRECTORY, Links::kFollowedBeneath);
    if (fd >= 0) {
      close(fd);
      host_names = std::move(exact);
      continue;
    }
    if (errno != ENOENT && errno != ENOTDIR) {
      error = typed_dir_error(errno);
      return -1;
    }
    if (!find_dir_regardless_of_case(root_fd, host_names, name)) {
      error = kErrorPathNotFound;
      return -1;
    }
    host_names = joined(host_names, name);
  }
  const int fd =
      open_beneath(root_fd, host_names.c_str(), O_RDONLY | O_DIRECTORY, Links::kFollowedBeneath);
  if (fd < 0) error = typed_dir_error(errno);
  return fd;
}

uint16_t dos_error(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EBUSY:
    case ETXTBSY:
      return kErrorSharingViolation;
    case EAGAIN:
      return kErrorLockViolation;
    case EIO:
      return kErrorReadFault;
    default:
      return kErrorGeneralFailure;
  }
}

}  // namespace pwk
