// The drive mapping (host folders and disk images), the start drive and directory, and the
// faults of drives not mapped.
#include "platform/dos/host/host_drives.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "base/letters.h"
#include "platform/dos/disk/image/disk_image_volume.h"
#include "platform/dos/disk/image_mapping.h"
#include "platform/dos/folder/folder_volume.h"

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
  std::string_view name;
  while (take_path_name(rest, name, "/")) {
    if (name.find('\\') != std::string_view::npos) return {};
    names.emplace_back(name);
  }
  return names;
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
    slash_after_[letter - 'A'] = dir.size() > 1 && dir.back() == '/';
    named_[letter - 'A'] = true;
    any_named_ = true;
  }
  if (!any_named_) roots_[2] = "/";
  // A regular file, or one with "@" and a partition number behind it, is a disk image; anything
  // else a folder. Written with a "/" after it, an image's path names a folder, which it is not.
  for (int drive = 0; drive < 26; ++drive) {
    if (roots_[drive].empty()) continue;
    if (image_mapping(roots_[drive]).file.empty()) {
      volumes_[drive] = folder_volume(roots_[drive], folders_);
    } else if (slash_after_[drive]) {
      volumes_[drive] = folder_volume(roots_[drive] + "/", folders_);
    } else {
      volumes_[drive] = disk_image_volume(roots_[drive], folders_->session, container_handles_);
    }
  }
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

bool HostDrives::ready(int drive) {
  return volumes_[drive] && volumes_[drive]->ready();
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
  return volumes_[drive]->fault(raised);
}

DriveReport HostDrives::report(char letter) {
  const char raised = raise_letter(letter);
  if (raised < 'A' || raised > 'Z' || roots_[raised - 'A'].empty()) return {};
  const int drive = raised - 'A';
  DriveReport report;
  report.lines.push_back(std::string(1, raised) + ": " + roots_[drive]);
  for (std::string& line : volumes_[drive]->report()) report.lines.push_back(std::move(line));
  report.ready = ready(drive);
  return report;
}

}  // namespace pwk
