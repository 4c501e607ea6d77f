// A file of a disk image read on a reading thread, made on the thread's stack for the time of its
// read: its status is its entry's, its reads share nothing with other threads but the image's
// bytes, and its status, open, reads and close allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/dos.h"

namespace pwk {

class ImageQueuedFile : public QueuedFile {
 public:
  // The file of entry `index` of `directory` (none where it holds no file of the name), which
  // `folder` names `name`; all of them outlive it.
  ImageQueuedFile(const DiskDirectory& directory, std::optional<std::size_t> index,
                  const QueuedDirectory& folder, std::string_view name)
      : directory_(directory), index_(index), folder_(folder), name_(name) {}

  uint16_t status(uint8_t& attribute, int64_t& size) override;
  uint16_t open() override;
  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override;
  void close() override { room_.clear(); }
  std::string host_path() const override { return folder_.host_path(name_); }
  bool medium_read_only() const override { return directory_.medium_read_only(); }

 private:
  const DiskDirectory& directory_;
  std::optional<std::size_t> index_;
  const QueuedDirectory& folder_;
  std::string_view name_;
  DiskFileRoom room_;
};

}  // namespace pwk
