// The DOS services over this machine's file system and process: drive letters mapped to host
// directories, backslash paths, the directory search, read-only files and error codes.
#pragma once

#include <memory>

#include "platform/dos/dos.h"

namespace pwk {

// The services for this process: its arguments (argv[1] on), its environment, and its current
// directory as the start drive and directory.
std::unique_ptr<DosServices> open_host_dos(int argc, char** argv, char** envp);

}  // namespace pwk
