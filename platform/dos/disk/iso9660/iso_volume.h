// The volume descriptor set of an ISO 9660 image, from sector 16 to its terminator: the primary
// volume descriptor (the volume's label, size, block size and root directory) and a Joliet
// supplementary descriptor where the image has one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/iso9660/iso_reader.h"

namespace pwk {

struct IsoVolume {
  uint32_t block_bytes = 2048;  // 512, 1,024 or 2,048
  uint32_t volume_blocks = 0;
  std::string label;  // the volume identifier without its trailing blanks, as recorded
  IsoSection root;
  // The root of the Joliet tree and its level (1 to 3); no bytes and 0 without one.
  IsoSection joliet_root;
  int joliet_level = 0;
};

// Whether `source` holds an ISO 9660 volume descriptor at sector 16, as every CD image does.
bool holds_iso9660(const BlockSource& source);

// Reads the descriptors of `source` into `volume`; false, with the reason in `reason` (a clause
// such as "its primary volume descriptor gives a logical block size of 3000 bytes"), when it
// holds no ISO 9660 volume that can be read.
bool read_volume_descriptors(const BlockSource& source, IsoVolume& volume, std::string& reason);

}  // namespace pwk
