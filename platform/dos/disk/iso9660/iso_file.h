// A file of an ISO 9660 volume read by its extents: its sections in their order, each along its
// file units where it is interleaved, every extent checked to lie within the volume before the
// first byte is read. One thread reads a file at a time; files of the same image may be read on
// several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/disk/iso9660/iso_directory.h"
#include "platform/dos/disk/iso9660/iso_error.h"
#include "platform/dos/disk/iso9660/iso_image.h"

namespace pwk {

class IsoFile {
 public:
  // The file of `entry` in `image`; both must outlive it.
  IsoFile(const IsoImage& image, const IsoEntry& entry);

  uint64_t size() const { return entry_.size; }
  // Reads until `count` bytes are there or the file ends, as a block read of DOS does: the
  // count read, 0 at the end. 0, with the error in `error`, when an extent of the file lies
  // outside the volume or the image, or the image cannot be read.
  uint32_t read(uint8_t* destination, uint32_t count, IsoError& error);

 private:
  const IsoReader& reader_;
  const IsoEntry& entry_;
  bool checked_ = false;
  std::size_t section_ = 0;  // the section that holds the next byte
  uint64_t within_ = 0;      // the next byte's offset in it
};

}  // namespace pwk
