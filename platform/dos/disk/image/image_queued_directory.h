// A directory of a disk image whose files reading threads read by their names, in runs of files
// of the directory: each name found in an index of the directory's files, made once (by the
// thread that listed the directory ahead of the walk, or else by the walk) and not changed
// after, and each file read on the thread's stack, so that a thread's read takes no memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/dos.h"

namespace pwk {

// The files of a directory (neither its subdirectories nor its label), each by its DOS name as
// the host's text, as a search delivers it.
class DirectoryFiles {
 public:
  // Indexes the files of `directory`: false where two of them have one name, which no name
  // could then tell apart.
  bool index(const DiskDirectory& directory);
  // The entry of the file `name`, where there is one.
  std::optional<std::size_t> find(std::string_view name) const;

 private:
  struct Named {
    uint32_t start;  // in `text_`
    uint32_t length;
    std::size_t index;
  };
  std::string_view name_of(const Named& named) const {
    return std::string_view(text_).substr(named.start, named.length);
  }

  std::string text_;  // every name, one after another
  std::vector<Named> names_;
};

class ImageQueuedDirectory : public QueuedDirectory {
 public:
  // The files `files` of `directory`, whose host path is `host_path` (without a closing "/").
  ImageQueuedDirectory(std::shared_ptr<const DiskDirectory> directory, std::string host_path,
                       std::shared_ptr<const DirectoryFiles> files);

  void read_file(std::string_view name, QueuedFileReader& reader) const override;
  std::string host_path(std::string_view name) const override;

 private:
  std::shared_ptr<const DiskDirectory> directory_;
  std::string host_path_;
  std::shared_ptr<const DirectoryFiles> files_;
};

}  // namespace pwk
