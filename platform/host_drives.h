// Drive letters over host directories: the mapping, each drive's current directory, DOS paths
// turned into host paths, and host errors as DOS extended errors.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace pwk {

struct HostDrives {
  std::array<std::string, 26> roots;  // the host directory of each letter; empty when unmapped
  std::array<DirNames, 26> current_dirs;
  int current_drive = 2;
  // The typed directory names last resolved regardless of case, and what they resolved to.
  DosPath typed_case, host_case;

  // Maps the letters from the PWK_DRIVE_<letter> variables of `envp` (C: to "/" when there
  // are none) and picks the start drive and directory from `cwd`, the host's working directory.
  void load(char** envp, std::string_view cwd);

  // Parses `path`; false (error 3) when it names no mapped drive.
  bool parse(std::string_view path, DosPath& out) const;
  // The host path of the first `count` names of `path` below its drive's root.
  std::string host_path(const DosPath& path, std::size_t count) const;
  // Puts the host's own names in place of those that match only regardless of case, from the
  // first name that is missing as written. The number of names found; `count` when all were.
  std::size_t resolve_case(DosPath& path, std::size_t count) const;
  // Puts the host's names in place of the typed directory last resolved, where it begins `path`.
  void apply_known_case(DosPath& path) const;
  // Opens the host path of `path` with `flags`, first as written (after the names last resolved
  // for the same typed directory) and then, when a name is missing, with the names that match
  // regardless of case; the first `dir_count` names are a directory, remembered once resolved.
  // Sets `missing_dir` when a directory on the way is missing.
  int open_resolved(DosPath& path, std::size_t dir_count, int flags, bool& missing_dir);
  // The mapped directory can be opened and read.
  bool ready(int drive) const;
};

// The DOS extended error for a host errno.
uint16_t dos_error(int host_errno);

}  // namespace pwk
