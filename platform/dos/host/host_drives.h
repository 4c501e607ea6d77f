// Drive letters of the host: the mapping from the PWK_DRIVE_ variables to volumes (host folders
// and disk images), each drive's current directory, and the start drive.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/folder/host_search.h"
#include "platform/dos/volume/volume.h"

namespace pwk {

class HostDrives {
 public:
  // The folders mapped are searched with what `folders` holds for every folder; the disk of a
  // container is read through up to `container_handles` handles of its library, one for each
  // thread that reads at once.
  explicit HostDrives(std::shared_ptr<FolderContext> folders, int container_handles = 1)
      : folders_(std::move(folders)), container_handles_(container_handles) {}

  // Maps the letters from the PWK_DRIVE_<letter> variables of `envp` (C: to "/" when there
  // are none; a regular file, or one with "@N" after its name, is a disk image, but not when a
  // "/" follows it; a variable set but empty maps its letter to nothing) and picks the start drive
  // and directory from `cwd`, the host's working directory. Variables that begin with PWK_DRIVE_
  // but name no letter A to Z are ignored, and kept in `ignored`.
  void load(char** envp, std::string_view cwd);
  const std::vector<std::string>& ignored() const { return ignored_; }

  int current_drive() const { return current_drive_; }
  void set_current_drive(int drive) { current_drive_ = drive; }
  const DirNames& current_dir(int drive) const { return current_dirs_[drive]; }
  void set_current_dir(int drive, DirNames names) { current_dirs_[drive] = std::move(names); }
  // The host folder or disk image of `drive`; empty when the letter maps to nothing.
  const std::string& mapping(int drive) const { return roots_[drive]; }

  // Parses `path`; false when it names no mapped drive.
  bool parse(std::string_view path, DosPath& out) const;
  // The volume of `drive`, which must be mapped.
  Volume& volume(int drive) { return *volumes_[drive]; }
  // The drive is mapped and its volume can be read.
  bool ready(int drive);
  // Why the drive named by `letter` cannot be reached or read, as a sentence for the user: the
  // variable to set, or what its volume says; empty when it can.
  std::string fault(char letter);
  // What the drive named by `letter` stands for: its letter and mapping, then what its volume
  // says it holds.
  DriveReport report(char letter);

 private:
  std::shared_ptr<FolderContext> folders_;
  int container_handles_;
  std::array<std::string, 26> roots_;
  std::array<std::unique_ptr<Volume>, 26> volumes_;
  std::array<bool, 26> named_{};        // its variable is set, maybe empty
  std::array<bool, 26> slash_after_{};  // its value ends in "/"
  bool any_named_ = false;
  std::array<DirNames, 26> current_dirs_;
  int current_drive_ = 2;
  std::vector<std::string> ignored_;
};

}  // namespace pwk
