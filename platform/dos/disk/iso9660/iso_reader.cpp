// Reading an ISO 9660 volume's bytes, and the data of an extent along its file units.
#include "platform/dos/disk/iso9660/iso_reader.h"

#include <algorithm>

namespace pwk {

IsoReader::IsoReader(std::shared_ptr<const BlockSource> source, uint32_t block_bytes,
                     uint64_t volume_blocks)
    : source_(std::move(source)),
      block_bytes_(block_bytes),
      volume_bytes_(volume_blocks * block_bytes) {}

IsoError IsoReader::read(uint64_t offset, uint8_t* destination, std::size_t count) const {
  // The count is compared with what is left after the offset, because offset + count could wrap
  // past 64 bits and seem to fit.
  if (offset > volume_bytes_ || count > volume_bytes_ - offset) return IsoError::kOutsideVolume;
  if (count == 0) return IsoError::kNone;  // a continuation area of no bytes, say
  switch (source_->read(offset, destination, count)) {
    case BlockRead::kDone:
      return IsoError::kNone;
    case BlockRead::kTruncated:
      return IsoError::kTruncated;
    case BlockRead::kFailed:
      break;
  }
  return IsoError::kReadFailed;
}

// The offset must not lie past the section's bytes, or `run` wraps. With blocks of 2,048 bytes,
// units of 2 blocks and gaps of 1, offset 5000 is block index 2, byte 904: unit 1, first block in
// it, so 3 blocks after the section's start, with at most 2 * 2048 - 904 = 3192 bytes before the
// next gap.
uint64_t IsoReader::locate(const IsoSection& section, uint64_t offset, uint64_t& run) const {
  const uint64_t index = offset / block_bytes_;
  const uint64_t within = offset % block_bytes_;
  uint64_t block = section.block + index;
  run = uint64_t{section.bytes} - offset;
  if (section.unit_blocks != 0) {
    const uint64_t unit = index / section.unit_blocks;
    const uint64_t in_unit = index % section.unit_blocks;
    block = section.block + unit * (section.unit_blocks + section.gap_blocks) + in_unit;
    run = std::min(run, (section.unit_blocks - in_unit) * block_bytes_ - within);
  }
  return block * block_bytes_ + within;
}

IsoError IsoReader::check(const IsoSection& section) const {
  // An empty section has no last byte, and bytes - 1 would wrap.
  if (section.bytes == 0) return IsoError::kNone;
  uint64_t run = 0;
  // Blocks only rise with the offset, so when the last byte lies within the volume, those before
  // it do too.
  const uint64_t last = locate(section, section.bytes - 1, run);
  return last < volume_bytes_ ? IsoError::kNone : IsoError::kOutsideVolume;
}

IsoError IsoReader::read_section(const IsoSection& section, uint64_t offset, uint8_t* destination,
                                 std::size_t count) const {
  if (offset > section.bytes || count > section.bytes - offset) return IsoError::kOutsideVolume;
  // Each pass reads up to the end of one run. A run holds at least one byte while any are wanted,
  // so the loop ends; after an error the parts already read stay in the destination.
  while (count > 0) {
    uint64_t run = 0;
    const uint64_t at = locate(section, offset, run);
    const std::size_t part = static_cast<std::size_t>(std::min<uint64_t>(run, count));
    if (const IsoError error = read(at, destination, part); error != IsoError::kNone) return error;
    destination += part;
    offset += part;
    count -= part;
  }
  return IsoError::kNone;
}

}  // namespace pwk
