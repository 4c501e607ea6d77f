// Host errors as DOS extended errors: the one table from errno to DOS, for every call of the
// host implementation.
#pragma once

#include <cstdint>

namespace pwk {

// What a failed host call was after, where that decides the DOS error: a name that is not there
// is a file not found, or a path not found when a directory was sought; and a file to be read
// that turns out a link is no longer the file that was listed.
enum class Sought { kFile, kDirectory, kFileToRead };

// The DOS extended error for `host_errno`.
uint16_t dos_error(int host_errno, Sought sought = Sought::kFile);

// Whether `host_errno` says the process, or the host, has no descriptor left to open with.
bool is_out_of_descriptors(int host_errno);

}  // namespace pwk
