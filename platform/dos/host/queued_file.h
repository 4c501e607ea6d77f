// Files queued for reading threads: each reached by its name in its directory, which the
// thread opens beneath a copy of the descriptor of the directory's anchor; their status, open,
// reads and close allocate nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/host/host_dir.h"

namespace pwk {

// What the files queued from one directory share: the copy of its anchor's descriptor they are
// opened beneath, the directory's path below it and its host path, and a number no other
// directory of the run has.
struct QueuedDir {
  std::shared_ptr<const DescriptorCopy> base;
  std::string relative;  // "" for the anchor itself
  std::string host_path;
  uint64_t serial;
};

// The file `name` of `dir`, to be read by a reading thread with the rights of `user`.
std::unique_ptr<QueuedFile> queue_host_file(std::shared_ptr<const QueuedDir> dir,
                                            std::string_view name, uid_t user);

}  // namespace pwk
