// The on-disk layout of an ISO 9660 volume as the CD image reader takes it: the volume
// descriptors, the directory records and the System Use entries of Rock Ridge, each field named
// once by its offset, and the byte order each number is read in.
#pragma once

#include <cstdint>

namespace pwk::iso9660 {

// A logical sector holds 2,048 bytes whatever the volume's block size; no directory record
// crosses from one into the next.
constexpr uint32_t kSectorBytes = 2048;
constexpr uint32_t kFirstDescriptorSector = 16;

// A volume descriptor: one sector from sector 16 on, up to the set's terminator.
namespace descriptor {
constexpr int kType = 0;
constexpr int kStandardIdentifier = 1;  // "CD001"
constexpr int kVersion = 6;
constexpr int kVolumeIdentifier = 40;
constexpr int kVolumeIdentifierBytes = 32;
constexpr int kVolumeSpaceSize = 80;  // in logical blocks, both byte orders: the first read
constexpr int kEscapeSequences = 88;  // a supplementary descriptor's character set
constexpr int kLogicalBlockSize = 128;
constexpr int kRootRecord = 156;
constexpr int kRootRecordBytes = 34;

constexpr uint8_t kPrimary = 1;
constexpr uint8_t kSupplementary = 2;
constexpr uint8_t kTerminator = 255;
}  // namespace descriptor

// A directory record: a fixed part of 33 bytes, the file identifier, a pad byte when the
// identifier's length is even, and the System Use area to the record's end.
namespace record {
constexpr int kLength = 0;
constexpr int kExtendedAttributeLength = 1;  // in logical blocks, recorded ahead of the data
constexpr int kExtent = 2;                   // the first logical block
constexpr int kDataLength = 10;
constexpr int kFlags = 25;
constexpr int kFileUnitSize = 26;   // interleaved: blocks of each unit
constexpr int kInterleaveGap = 27;  // interleaved: blocks between two units
constexpr int kIdentifierLength = 32;
constexpr int kIdentifier = 33;
constexpr int kFixedBytes = 33;

constexpr uint8_t kExistence = 0x01;  // hidden from the user
constexpr uint8_t kDirectory = 0x02;
constexpr uint8_t kAssociated = 0x04;
constexpr uint8_t kMultiExtent = 0x80;  // another section of the same file follows

// The identifiers of a directory's own record and of its parent's.
constexpr uint8_t kSelf = 0x00;
constexpr uint8_t kParent = 0x01;
}  // namespace record

// An entry of the System Use Sharing Protocol: a two-letter signature, its length and version,
// then its data.
namespace susp {
constexpr int kSignature = 0;
constexpr int kLength = 2;
constexpr int kHeaderBytes = 4;
// SP, in the root's own record: the check bytes BE EF and the bytes every other record's area
// skips before its entries.
constexpr int kSpCheck = 4;
constexpr int kSpSkip = 6;
constexpr int kSpBytes = 7;
// CE, a continuation area: its block, offset into the block and length.
constexpr int kCeBlock = 4;
constexpr int kCeOffset = 12;
constexpr int kCeLength = 20;
constexpr int kCeBytes = 28;
// NM, a Rock Ridge name or a part of one.
constexpr int kNmFlags = 4;
constexpr int kNmName = 5;
constexpr uint8_t kNmContinue = 0x01;
constexpr uint8_t kNmCurrent = 0x02;
constexpr uint8_t kNmParent = 0x04;
}  // namespace susp

// Numbers stored in both byte orders are read in the first, least significant byte first.
inline uint32_t little_16(const uint8_t* at) {
  return at[0] | at[1] << 8;
}
inline uint32_t little_32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace pwk::iso9660
