// A file of a disk image open through the DOS file services, read and closed by its handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/volume/volume.h"

namespace pwk {

class ImageOpenFile : public VolumeFile {
 public:
  // The file of entry `index` of `directory`.
  ImageOpenFile(std::shared_ptr<const DiskDirectory> directory, std::size_t index);

  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override {
    return file_.read(destination, count, error);
  }
  uint16_t close() override { return 0; }

 private:
  std::shared_ptr<const DiskDirectory> directory_;
  DiskFileRoom room_;
  DiskFile& file_;
};

}  // namespace pwk
