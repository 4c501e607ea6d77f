// The libraries' basic file input/output handle (libbfio) over an image file that pwk opened
// itself, so that a library reads only the files pwk allows it, read-only, with their access
// times kept: it reads at its own offset with pread, refuses to write and opens nothing.
#pragma once

#include <libbfio.h>

#include "platform/dos/disk/file_blocks.h"

namespace pwk {

// A new handle over `file`, which must outlive it; null when the library cannot make one.
// The handle is closed, and the library that is given it opens it for reading.
libbfio_handle_t* new_bfio_handle(const FileBlocks& file);

// Frees `handle` where it is not null.
void free_bfio_handle(libbfio_handle_t* handle);

}  // namespace pwk
