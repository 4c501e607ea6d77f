// A disk image as a drive's volume: its directories searched as DOS lists them (the 8.3 names,
// the attribute byte and sizes of the entries), its files read in the main flow and on reading
// threads, its disk figures from its file system, and each file named for the host as mtools
// takes it out of the image (IMAGE::/LONG/NAMES).
#pragma once

#include <memory>
#include <string>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/volume/dos_session.h"
#include "platform/dos/volume/volume.h"

namespace pwk {

class DiskImageVolume : public Volume {
 public:
  // The image of the mapping `mapping` ("FILE" or "FILE@N", absolute), its files opened under
  // the handles of `session`. Nothing is opened before it is first asked for.
  DiskImageVolume(std::string mapping, std::shared_ptr<DosSession> session);

  bool ready() override;
  std::string fault(char letter) override;
  uint16_t find_directory(DirNames& names) override;
  uint16_t find_first(DirNames& names, std::string_view pattern, uint8_t attributes,
                      FoundEntry& entry, const ListingCheck& keep_listing) override;
  int64_t disk_free() override;
  int64_t disk_size() override;

 private:
  // The image's file system, opened at the first call; null when it cannot be.
  const std::shared_ptr<const DiskFileSystem>& disk();
  // Finds the directory `names` from the root, each name the 8.3 name of a subdirectory
  // regardless of case, and lists it into `directory`: the names become the image's own,
  // `host_path` the image's name for the host followed by the long names. 0, or the DOS error.
  uint16_t find_dir(DirNames& names, std::unique_ptr<DiskDirectory>& directory,
                    std::string& host_path);

  std::string mapping_;
  std::shared_ptr<DosSession> session_;
  std::shared_ptr<const DiskFileSystem> disk_;
  bool opened_ = false;
  std::string reason_;     // why the image cannot be opened
  std::string host_root_;  // "IMAGE::", or "IMAGE@@OFFSET::" for a partition
};

}  // namespace pwk
