// The drive mapping, host paths of DOS paths, and the host-to-DOS error table.
#include "platform/host_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace pwk {
namespace {

// Maps drive letters to host directories and opens DOS paths beneath them, whatever case their
// names were typed in. load fills roots and picks the start drive and directory; parse then
// accepts only paths on a mapped drive, which the path-building functions rely on. open_resolved
// tries a plain open first and searches directories for names differing in case only after ENOENT.
// It keeps the resolved directory in typed_case and host_case, which apply_known_case uses at
// later opens.
constexpr std::string_view kDriveVariable = "PWK_DRIVE_";

std::string absolute_without_trailing_slash(std::string_view dir, std::string_view cwd) {
  std::string path =
      dir.starts_with('/') ? std::string(dir) : std::string(cwd) + "/" + std::string(dir);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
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

}  // namespace

void HostDrives::load(char** envp, std::string_view cwd) {
  bool any = false;
  for (char** variable = envp; variable && *variable; ++variable) {
    std::string_view text = *variable;
    if (!text.starts_with(kDriveVariable) || text.size() < kDriveVariable.size() + 2) continue;
    char letter = text[kDriveVariable.size()];
    if (letter < 'A' || letter > 'Z' || text[kDriveVariable.size() + 1] != '=') continue;
    std::string_view dir = text.substr(kDriveVariable.size() + 2);
    if (dir.empty()) continue;
    // When a letter appears twice, the later variable wins.
    roots[letter - 'A'] = absolute_without_trailing_slash(dir, cwd);
    any = true;
  }
  if (!any) roots[2] = "/";
  current_drive = -1;
  std::size_t deepest = 0;
  for (int drive = 0; drive < 26; ++drive) {
    if (roots[drive].empty()) continue;
    if (current_drive < 0) current_drive = drive;
    std::string real = real_path(roots[drive]);
    if (real == "/") real.clear();
    // The character after the root must be a slash, or "/srv/database" would count as lying in
    // "/srv/data".
    bool holds = cwd == real ||
                 (cwd.starts_with(real) && cwd.size() > real.size() && cwd[real.size()] == '/');
    // The deepest root holding cwd wins, and the lower letter on a tie. With C: at "/" and D: at
    // "/srv/data", cwd "/srv/data/x" scores 1 for C: and 10 for D:, so D: starts in x. The + 1
    // lets "/", emptied above, still beat 0.
    if (holds && real.size() + 1 > deepest) {
      deepest = real.size() + 1;
      current_drive = drive;
      current_dirs[drive] = names_of(cwd.substr(real.size()));
    }
  }
}

bool HostDrives::parse(std::string_view path, DosPath& out) const {
  return parse_dos_path(path, current_drive, current_dirs, out) && !roots[out.drive].empty();
}

std::string HostDrives::host_path(const DosPath& path, std::size_t count) const {
  // The drive must be mapped, since back() below needs a root that is not empty, and count must
  // not exceed the number of names.
  std::string host = roots[path.drive];
  for (std::size_t i = 0; i < count; ++i) {
    if (host.back() != '/') host += '/';
    host += path.names[i];
  }
  return host;
}

std::size_t HostDrives::resolve_case(DosPath& path, std::size_t count) const {
  std::string host = roots[path.drive];
  for (std::size_t i = 0; i < count; ++i) {
    if (host.back() != '/') host += '/';
    std::size_t name_start = host.size();
    host += path.names[i];
    struct stat status;
    // A symbolic link counts as found even when its target is gone, because the link itself is
    // examined.
    if (fstatat(AT_FDCWD, host.c_str(), &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0) {
      continue;
    }
    host.resize(name_start);
    DIR* dir = opendir(host.c_str());
    if (!dir) return i;
    std::string best;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
      std::string_view name = entry->d_name;
      // readdir promises no order, so the smallest name in byte order is taken: of "Readme" and
      // "README", "README".
      if (same_name_ignoring_case(name, path.names[i]) && (!found || name < best)) {
        best = name;
        found = true;
      }
    }
    closedir(dir);
    if (!found) return i;
    path.names[i] = best;
    host += best;
  }
  return count;
}

void HostDrives::apply_known_case(DosPath& path) const {
  std::size_t n = typed_case.names.size();
  // The typed names must match exactly. Both remembered lists have the same length, so the copy
  // below replaces just this prefix.
  if (n == 0 || path.drive != typed_case.drive || path.names.size() < n ||
      !std::equal(typed_case.names.begin(), typed_case.names.end(), path.names.begin())) {
    return;
  }
  std::copy(host_case.names.begin(), host_case.names.end(), path.names.begin());
}

int HostDrives::open_resolved(DosPath& path, std::size_t dir_count, int flags, bool& missing_dir) {
  missing_dir = false;
  apply_known_case(path);
  int fd = open(host_path(path, path.names.size()).c_str(), flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  DosPath typed = path;
  std::size_t found = resolve_case(path, path.names.size());
  if (found < dir_count) {
    missing_dir = true;
    // Set again because the calls in resolve_case may have changed it.
    errno = ENOENT;
    return -1;
  }
  typed.names.resize(dir_count);
  typed_case = std::move(typed);
  host_case = path;
  host_case.names.resize(dir_count);
  // A missing name past dir_count leaves missing_dir false, so the caller can tell a missing file
  // from a missing directory.
  return open(host_path(path, path.names.size()).c_str(), flags);
}

bool HostDrives::ready(int drive) const {
  if (roots[drive].empty()) return false;
  int fd = open(roots[drive].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

uint16_t dos_error(int host_errno) {
  switch (host_errno) {
    // ENOENT does not say which name was missing; open_resolved reports a missing directory
    // through missing_dir.
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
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
