// The bytes of an ISO 9660 volume read through its block source: at offsets within the volume,
// and along one extent of a file or directory, interleaved or not. Nothing past the volume's
// end or the image's is read; several threads may read at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/iso9660/iso_error.h"

namespace pwk {

// One extent of a file's data (a file of several sections has one for each) or a directory's.
struct IsoSection {
  uint32_t block = 0;  // the logical block its data begins at, behind any extended attributes
  uint32_t bytes = 0;
  // An interleaved extent: file units of `unit_blocks` blocks, `gap_blocks` between two; 0 and
  // 0 when the extent is one run of blocks.
  uint8_t unit_blocks = 0;
  uint8_t gap_blocks = 0;
};

class IsoReader {
 public:
  IsoReader(std::shared_ptr<const BlockSource> source, uint32_t block_bytes,
            uint64_t volume_blocks);

  uint32_t block_bytes() const { return block_bytes_; }
  uint64_t volume_bytes() const { return volume_bytes_; }

  // Reads `count` bytes at `offset` of the volume: kOutsideVolume when they reach past its
  // end, kTruncated past the image's, kReadFailed when the host cannot read them.
  IsoError read(uint64_t offset, uint8_t* destination, std::size_t count) const;
  // kOutsideVolume when a block of `section` lies past the volume's end.
  IsoError check(const IsoSection& section) const;
  // Reads `count` bytes of the data of `section` from `offset` bytes into it, which the
  // section holds.
  IsoError read_section(const IsoSection& section, uint64_t offset, uint8_t* destination,
                        std::size_t count) const;

 private:
  // The volume's offset of the data byte `offset` of `section`, and how many bytes follow it
  // there before the section's blocks break off (at the end of a file unit).
  uint64_t locate(const IsoSection& section, uint64_t offset, uint64_t& run) const;

  std::shared_ptr<const BlockSource> source_;
  uint32_t block_bytes_;
  uint64_t volume_bytes_;
};

}  // namespace pwk
