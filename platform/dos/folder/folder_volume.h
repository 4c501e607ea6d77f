// A host folder as a drive's volume: its directories found beneath it by the names typed (each
// as written, or else regardless of case), searched through the host search, and the disk
// figures of the file system it is on.
#pragma once

#include <memory>
#include <string>

#include "platform/dos/folder/host_dir.h"
#include "platform/dos/folder/host_search.h"
#include "platform/dos/volume/volume.h"

namespace pwk {

class FolderVolume : public Volume {
 public:
  // The folder `path` (absolute and normal), searched with what `folders` holds for every
  // folder. Nothing is opened before it is first asked for.
  FolderVolume(std::string path, std::shared_ptr<FolderContext> folders);

  bool ready() override;
  std::string fault(char letter) override;
  uint16_t find_directory(DirNames& names) override;
  uint16_t find_first(DirNames& names, std::string_view pattern, uint8_t attributes,
                      FoundEntry& entry, const ListingCheck& keep_listing) override;
  int64_t disk_free() override;
  int64_t disk_size() override;

 private:
  // The folder, open for the whole run from its first use; its descriptor -1 when it cannot be
  // opened.
  const std::shared_ptr<HostDir>& root();
  // Opens the directory that `names` names beneath the root: each name as written when that is
  // a directory, through links that stay within the drive, or else the first name in byte order
  // that is the same regardless of case and is a directory. The names become the host's own,
  // and `host_names` their "/"-separated path below the root. -1 with the DOS error in `error`
  // when there is no such directory or it cannot be opened.
  int open_dir(DirNames& names, std::string& host_names, uint16_t& error);

  std::string path_;
  std::shared_ptr<FolderContext> folders_;
  std::shared_ptr<HostDir> root_;
  int root_error_ = 0;  // the errno of a root that cannot be opened
};

}  // namespace pwk
