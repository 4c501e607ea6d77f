// Directories whose files are queued for reading threads: each file reached by its name in its
// directory, which the thread opens beneath a copy of the descriptor of the directory's anchor;
// their status, open, reads and close allocate nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/folder/host_dir.h"

namespace pwk {

// The directory whose files reading threads read, reached beneath a copy of the descriptor of
// its anchor: its path below the anchor and its host path, its identity as the walk listed it,
// and a number no other directory of the run has. The files are read with the rights of `user`.
struct QueuedDirectoryPlace {
  std::shared_ptr<const DescriptorCopy> base;
  std::string relative;  // "" for the anchor itself
  std::string host_path;
  dev_t device;
  ino_t inode;
  uint64_t serial;
  uid_t user;
};

std::shared_ptr<const QueuedDirectory> queue_host_directory(QueuedDirectoryPlace place);

}  // namespace pwk
