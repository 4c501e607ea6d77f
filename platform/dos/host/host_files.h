// Files of the host opened for the search and read in full blocks: what the files the main
// flow opens and those the reading threads open have in common.
#pragma once

#include <cstdint>
#include <string_view>

namespace pwk {

// Opens the regular file `path` ("/"-separated) beneath the directory open at `dir_fd`, no link
// followed, for reading and without blocking; leaves its access time as it is where the user
// may. A file that is not a regular file at the moment of opening is not kept. -1, with the
// DOS error in `error`, when it cannot be opened; `gone` is the error for a name that is not
// there. `size` receives the size it has.
int open_regular_file(int dir_fd, const char* path, bool may_keep_atime, uint16_t gone,
                      uint16_t& error, int64_t& size);

// Reads until `count` bytes are there or the file ends: a regular file may read short before its
// end (network and user-space file systems do). A short read that reaches `size`, the size the
// file had when it was opened, is its end, without one more read to say so; a file that gives
// no size (those of /proc) is read until a read delivers nothing. `position` is how far the
// file has been read. On failure 0, with the DOS error in `error`.
uint32_t read_full_block(int fd, uint8_t* destination, uint32_t count, int64_t size,
                         int64_t& position, uint16_t& error);

}  // namespace pwk
