// Reading the volume descriptors of an ISO 9660 image.
#include "platform/dos/disk/iso9660/iso_volume.h"

#include <cstring>

#include "platform/dos/disk/iso9660/iso_layout.h"
#include "platform/dos/disk/iso9660/iso_record.h"

namespace pwk {
namespace {

using namespace iso9660;

// The descriptors read at most, from sector 16 on, before a terminator must have come.
constexpr uint32_t kMostDescriptors = 64;

// The type is not looked at, so the terminator passes as a descriptor too and the caller has to
// tell it apart.
bool is_descriptor(const uint8_t* sector) {
  return std::memcmp(sector + descriptor::kStandardIdentifier, "CD001", 5) == 0 &&
         sector[descriptor::kVersion] >= 1;
}

// The Joliet level that a supplementary descriptor's escape sequences name, or 0.
int joliet_level(const uint8_t* sector) {
  const uint8_t* escape = sector + descriptor::kEscapeSequences;
  if (escape[0] != '%' || escape[1] != '/') return 0;
  return escape[2] == '@' ? 1 : escape[2] == 'C' ? 2 : escape[2] == 'E' ? 3 : 0;
}

// The root directory's record of a descriptor; false when it cannot be taken as one.
bool read_root(const uint8_t* sector, IsoSection& root) {
  // The record is read into a local first, so `root` keeps its old value when false is returned.
  IsoRecord record;
  if (read_record(sector + descriptor::kRootRecord, descriptor::kRootRecordBytes, record) !=
          IsoError::kNone ||
      !(record.flags & record::kDirectory)) {
    return false;
  }
  root = record.section;
  return true;
}

// Fields are stored as they are checked, so after false `volume` may be partly filled and only
// `reason` is of use.
bool read_primary(const uint8_t* sector, IsoVolume& volume, std::string& reason) {
  volume.block_bytes = little_16(sector + descriptor::kLogicalBlockSize);
  // This also keeps out a size of 0, by which IsoReader::locate would divide.
  if (volume.block_bytes != 512 && volume.block_bytes != 1024 && volume.block_bytes != 2048) {
    reason = "its primary volume descriptor gives a logical block size of " +
             std::to_string(volume.block_bytes) + " bytes";
    return false;
  }
  volume.volume_blocks = little_32(sector + descriptor::kVolumeSpaceSize);
  if (volume.volume_blocks == 0) {
    reason = "its primary volume descriptor gives a volume of no blocks";
    return false;
  }
  if (!read_root(sector, volume.root)) {
    reason = "its primary volume descriptor holds no root directory record";
    return false;
  }
  const char* label = reinterpret_cast<const char*>(sector + descriptor::kVolumeIdentifier);
  std::size_t length = descriptor::kVolumeIdentifierBytes;
  while (length > 0 && (label[length - 1] == ' ' || label[length - 1] == '\0')) --length;
  // A label of nothing but blanks or zero bytes comes out empty.
  volume.label.assign(label, length);
  return true;
}

}  // namespace

// One sector is read and its type is not checked, so true does not promise that
// read_volume_descriptors will accept the image.
bool holds_iso9660(const BlockSource& source) {
  uint8_t sector[kSectorBytes];
  return source.read(uint64_t{kFirstDescriptorSector} * kSectorBytes, sector, sizeof sector) ==
             BlockRead::kDone &&
         is_descriptor(sector);
}

bool read_volume_descriptors(const BlockSource& source, IsoVolume& volume, std::string& reason) {
  // The loop takes joliet_level 0 to mean that no Joliet tree has been found yet, so values of an
  // earlier call must not remain.
  volume = IsoVolume{};
  bool primary = false;
  uint32_t joliet_block_bytes = 0;
  uint8_t sector[kSectorBytes];
  for (uint32_t n = 0; n < kMostDescriptors; ++n) {
    // The first descriptor is at byte 16 * 2048 = 32768, whatever logical block size the volume
    // gives.
    const uint64_t at = uint64_t{kFirstDescriptorSector + n} * kSectorBytes;
    const BlockRead read = source.read(at, sector, sizeof sector);
    if (n == 0 && read != BlockRead::kDone) {
      reason = read == BlockRead::kTruncated
                   ? "it ends before sector 16, where an ISO 9660 volume begins"
                   : "its volume descriptors cannot be read";
      return false;
    }
    if (n == 0 && !is_descriptor(sector)) {
      reason = "it holds no ISO 9660 volume descriptor at sector 16";
      return false;
    }
    // Past the first sector, a failed read or a sector that is no descriptor ends the set just as
    // a terminator does, without an error; whether a primary one was found by then decides the
    // result.
    if (read != BlockRead::kDone || !is_descriptor(sector) ||
        sector[descriptor::kType] == descriptor::kTerminator) {
      break;
    }
    // The first primary descriptor counts; a further one matches neither branch and is passed
    // over.
    if (sector[descriptor::kType] == descriptor::kPrimary && !primary) {
      if (!read_primary(sector, volume, reason)) return false;
      primary = true;
    } else if (sector[descriptor::kType] == descriptor::kSupplementary &&
               volume.joliet_level == 0 && joliet_level(sector) != 0 &&
               read_root(sector, volume.joliet_root)) {
      // The level is set only once read_root has succeeded, so a supplementary descriptor without
      // a usable root leaves the way open for a later one.
      volume.joliet_level = joliet_level(sector);
      // The block size is kept until the loop is over, because a supplementary descriptor may come
      // before the primary one it is compared with.
      joliet_block_bytes = little_16(sector + descriptor::kLogicalBlockSize);
    }
  }
  if (!primary) {
    reason = "its volume descriptors hold no primary one";
    return false;
  }
  // A Joliet tree in blocks of another size than the primary one's is not taken.
  if (volume.joliet_level != 0 && joliet_block_bytes != volume.block_bytes) {
    // Section blocks are turned into bytes with a single block size: block 100 is byte 204800 in
    // blocks of 2,048 but 51200 in blocks of 512. Root and level are cleared together, so that
    // level 0 goes with an empty root.
    volume.joliet_root = IsoSection{};
    volume.joliet_level = 0;
  }
  return true;
}

}  // namespace pwk
