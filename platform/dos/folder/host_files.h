// Files of the host opened for the search and read in full blocks: what the files the main
// flow opens and those the reading threads open have in common.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "platform/dos/volume/volume.h"

namespace pwk {

// The status of `name` in the directory open at `dir_fd`, no link followed: 0, or errno. A
// status call that a signal interrupts is made again.
int status_at(int dir_fd, const char* name, struct stat& status);

// Whether a file of `owner` may be opened without changing its access time, for `user`: the
// kernel allows it for the file's owner, and for root.
bool may_keep_atime(uid_t owner, uid_t user);

// Opens the regular file `path` ("/"-separated) beneath the directory open at `dir_fd`, no link
// followed, for reading and without blocking; leaves its access time as it is where
// `keep_atime` says the user may. A file that is not a regular file at the moment of opening is
// not kept. -1, with the DOS error in `error`, when it cannot be opened. `size` receives the
// size it has.
int open_regular_file(int dir_fd, const char* path, bool keep_atime, uint16_t& error,
                      int64_t& size);

// Reads until `count` bytes are there or the file ends: a regular file may read short before its
// end (network and user-space file systems do). A short read that reaches `size`, the size the
// file had when it was opened, is its end, without one more read to say so; a file that gives
// no size (those of /proc) is read until a read delivers nothing. `position` is how far the
// file has been read. On failure 0, with the DOS error in `error`.
uint32_t read_full_block(int fd, uint8_t* destination, uint32_t count, int64_t size,
                         int64_t& position, uint16_t& error);

// As read_full_block for a file's first block, but only as far as the host has the file in
// memory: where the next read would wait for the disk, it stops there with `in_memory` false. A
// file system that cannot tell is read as read_full_block reads it.
uint32_t read_block_in_memory(int fd, uint8_t* destination, uint32_t count, int64_t size,
                              int64_t& position, uint16_t& error, bool& in_memory);

// Has the host start reading the first blocks of the file open at `fd`, of `size` bytes, into
// memory, without waiting for them.
void read_soon(int fd, int64_t size);

// A file of a host folder open through the DOS file services; closed with it at the latest.
class HostFile : public VolumeFile {
 public:
  HostFile(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~HostFile() override;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override {
    return read_full_block(fd_, destination, count, size_, position_, error);
  }
  uint16_t close() override;

 private:
  int fd_;
  int64_t size_;
  int64_t position_ = 0;
};

}  // namespace pwk
