// One directory record read from a directory's bytes, every length within its bounds.
#include "platform/dos/disk/iso9660/iso_record.h"

#include <limits>

namespace pwk {

using namespace iso9660;

IsoError read_record(const uint8_t* at, std::size_t room, IsoRecord& record) {
  const std::size_t length = at[record::kLength];
  // Nothing but the length byte is read before this test, which puts the fixed part and at least
  // one identifier byte within `room`.
  if (length < record::kFixedBytes + 1 || length > room) return IsoError::kRecordLength;
  const std::size_t identifier_length = at[record::kIdentifierLength];
  if (identifier_length == 0 || record::kFixedBytes + identifier_length > length) {
    return IsoError::kIdentifierLength;
  }
  const uint64_t block =
      uint64_t{little_32(at + record::kExtent)} + at[record::kExtendedAttributeLength];
  // The sum is made in 64 bits, as in 32 it could wrap round to a low block and pass for a valid
  // extent.
  if (block > std::numeric_limits<uint32_t>::max()) return IsoError::kOutsideVolume;
  record.section.block = static_cast<uint32_t>(block);
  record.section.bytes = little_32(at + record::kDataLength);
  record.section.unit_blocks = at[record::kFileUnitSize];
  record.section.gap_blocks = at[record::kInterleaveGap];
  if (record.section.unit_blocks == 0 && record.section.gap_blocks != 0) {
    return IsoError::kInterleaveGapWithoutUnits;
  }
  record.flags = at[record::kFlags];
  // The identifier and the System Use pointer refer to the caller's bytes, so the record must not
  // outlive them.
  record.identifier =
      std::string_view(reinterpret_cast<const char*>(at + record::kIdentifier), identifier_length);
  // An identifier of even length is followed by a pad byte.
  const std::size_t system_use = std::min(
      length, record::kFixedBytes + identifier_length + (identifier_length % 2 == 0 ? 1 : 0));
  // A record may end without its pad byte: with length 37 and an identifier of 4 bytes the area
  // would start at 38, and the cap at 37 leaves it 0 bytes instead of a wrapped count.
  record.system_use = at + system_use;
  record.system_use_bytes = length - system_use;
  return IsoError::kNone;
}

}  // namespace pwk
