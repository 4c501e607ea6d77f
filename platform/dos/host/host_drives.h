// Drive letters over host directories: the mapping, each drive's current directory, typed DOS
// directories found beneath their drive's root, and host errors as DOS extended errors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/host/host_directory_search.h"

namespace pwk {

class HostDrives {
 public:
  // Maps the letters from the PWK_DRIVE_<letter> variables of `envp` (C: to "/" when there
  // are none; a variable set but empty maps its letter to nothing) and picks the start drive
  // and directory from `cwd`, the host's working directory. Variables that begin with
  // PWK_DRIVE_ but name no letter A to Z are ignored, and kept in `ignored`.
  void load(char** envp, std::string_view cwd);
  const std::vector<std::string>& ignored() const { return ignored_; }

  int current_drive() const { return current_drive_; }
  void set_current_drive(int drive) { current_drive_ = drive; }
  const DirNames& current_dir(int drive) const { return current_dirs_[drive]; }
  void set_current_dir(int drive, DirNames names) { current_dirs_[drive] = std::move(names); }
  // The host directory of `drive`; empty when the letter maps to nothing.
  const std::string& mapping(int drive) const { return roots_[drive]; }

  // Parses `path`; false when it names no mapped drive.
  bool parse(std::string_view path, DosPath& out) const;
  // The drive's root, open for the whole run; null when the letter maps to nothing. Its
  // descriptor is -1 when the mapped directory cannot be opened.
  std::shared_ptr<HostDir> root(int drive);
  // The mapped directory can be opened.
  bool ready(int drive);
  // Why the drive named by `letter` cannot be reached or read, as a sentence for the user: the
  // variable to set, or the mapped directory and why it cannot be opened; empty when it can.
  std::string fault(char letter);
  // Opens the directory that `path` names beneath its drive's root: each name as written when
  // that is a directory, through links that stay within the drive, or else the first name in
  // byte order that is the same regardless of case and is a directory. The names become the
  // host's own, and `host_names` their "/"-separated path below the root. -1 with the DOS
  // error in `error` when there is no such directory or it cannot be opened.
  int open_dir(DosPath& path, std::string& host_names, uint16_t& error);

 private:
  std::array<std::string, 26> roots_;
  std::array<bool, 26> named_{};  // its variable is set, maybe empty
  bool any_named_ = false;
  std::array<std::shared_ptr<HostDir>, 26> opened_roots_;
  std::array<int, 26> root_errors_{};  // the errno of a root that cannot be opened
  std::array<DirNames, 26> current_dirs_;
  int current_drive_ = 2;
  std::vector<std::string> ignored_;
};

// The DOS extended error for a host errno.
uint16_t dos_error(int host_errno);

}  // namespace pwk
