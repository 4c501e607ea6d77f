// An image file opened for reading only, its access time kept where the user may, and its bytes
// as a block source read with pread, so that threads can read it at once through one descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/disk/block_source.h"

namespace pwk {

// Opens the regular file `path` for reading without blocking and without changing its access
// time where the user may (as its owner or root); -1, with the reason in `reason` and errno
// set, when it cannot be opened or is not a regular file. `bytes` receives its size.
int open_image_file(const std::string& path, uint64_t& bytes, std::string& reason);

// As open_image_file, for `path`, relative and "/"-separated, beneath the folder open at
// `folder_fd`: a symbolic link on the way is followed only while it stays beneath the folder,
// and a path that leads out of it, by "..", as an absolute path or through a link, is not
// opened (errno EXDEV).
int open_image_file_beneath(int folder_fd, const std::string& path, uint64_t& bytes,
                            std::string& reason);

// Reads `count` bytes at `offset` of the file open at `fd`, whole or not at all.
BlockRead read_file_at(int fd, uint64_t offset, uint8_t* destination, std::size_t count);

// The bytes of an image file, for the readers that stand on a block source.
class FileBlocks : public BlockSource {
 public:
  // Takes over the file open at `fd`, `bytes` long; it is closed with the source.
  FileBlocks(int fd, uint64_t bytes) : fd_(fd), bytes_(bytes) {}
  ~FileBlocks() override;
  FileBlocks(const FileBlocks&) = delete;
  FileBlocks& operator=(const FileBlocks&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const override { return bytes_; }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const override;

 private:
  int fd_;
  uint64_t bytes_;
};

}  // namespace pwk
