// A file of a disk image handed on to a reading thread: its status is its entry's, taken when it
// is queued, and it is opened then too, so that the thread touches nothing of the directory; its
// reads share nothing with other threads but the image's bytes. Its status, open, reads and
// close allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/dos.h"

namespace pwk {

class ImageQueuedFile : public QueuedFile {
 public:
  // The file of entry `index` of `directory`, named `host_path` for the host.
  ImageQueuedFile(std::shared_ptr<const DiskDirectory> directory, std::size_t index,
                  std::string host_path);

  uint16_t status(uint8_t& attribute, int64_t& size) override {
    attribute = attribute_;
    size = size_;
    return 0;
  }
  uint16_t open() override { return 0; }
  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override;
  void close() override { room_.clear(); }
  std::string host_path() const override { return host_path_; }
  bool medium_read_only() const override { return directory_->medium_read_only(); }

 private:
  std::shared_ptr<const DiskDirectory> directory_;  // what the file read in `room_` stands on
  uint8_t attribute_;
  int64_t size_;
  std::string host_path_;
  DiskFileRoom room_;
};

}  // namespace pwk
