// The on-disk layout of a FAT volume as the reader takes it: the boot sector with its BIOS
// parameter block, the FSInfo sector of FAT32, and the 32-byte entries of a directory, among
// them the parts of a long name, each field named once by its offset. Numbers are stored least
// significant byte first (little_endian.h).
#pragma once

#include <cstdint>

namespace pwk::fat {

// The boot sector, the volume's first: a jump, the maker's name, then the BIOS parameter block.
namespace boot {
constexpr int kJump = 0;             // EB xx 90, or E9 xx xx
constexpr int kBytesPerSector = 11;  // 16 bits
constexpr int kSectorsPerCluster = 13;
constexpr int kReservedSectors = 14;  // 16 bits: the boot sector's and those after it
constexpr int kFatCount = 16;
constexpr int kRootEntries = 17;     // 16 bits; 0 on FAT32
constexpr int kTotalSectors16 = 19;  // 16 bits; 0 where the 32-bit count holds it
constexpr int kMedia = 21;
constexpr int kFatSectors16 = 22;    // 16 bits; 0 on FAT32, whose fields follow
constexpr int kTotalSectors32 = 32;  // 32 bits
// FAT32's own fields.
constexpr int kFatSectors32 = 36;   // 32 bits
constexpr int kExtendedFlags = 40;  // 16 bits
constexpr int kRootCluster = 44;    // 32 bits
constexpr int kFsInfoSector = 48;   // 16 bits

constexpr uint8_t kShortJump = 0xEB;
constexpr uint8_t kNop = 0x90;  // after a short jump's displacement
constexpr uint8_t kNearJump = 0xE9;
// The extended flags: one FAT is in use rather than all of them alike, and which.
constexpr uint32_t kOneFatInUse = 0x80;
constexpr uint32_t kFatInUseMask = 0x0F;
}  // namespace boot

// What a floppy of DOS 1 to 3 without a parameter block shows of its first FAT, which begins in
// the second sector: the media byte, then two bytes FFh.
namespace floppy {
constexpr int kFirstFat = 512;
constexpr int kMedia = kFirstFat;
constexpr int kFiller = kFirstFat + 1;  // 2 bytes FFh
}  // namespace floppy

// The FSInfo sector of FAT32: its signatures and the free cluster count.
namespace fsinfo {
constexpr int kLeadSignature = 0;      // 32 bits
constexpr int kStructSignature = 484;  // 32 bits
constexpr int kFreeCount = 488;        // 32 bits
constexpr int kTrailSignature = 508;   // 32 bits
constexpr int kBytes = 512;

constexpr uint32_t kLead = 0x41615252;
constexpr uint32_t kStruct = 0x61417272;
constexpr uint32_t kTrail = 0xAA550000;
}  // namespace fsinfo

// A directory entry: the 8.3 name, blank-padded, the attribute, NT's case bits, the first
// cluster in two halves (the high one FAT32's alone) and the size.
namespace dir_entry {
constexpr int kBytes = 32;
constexpr int kName = 0;  // 8 bytes, then the extension's 3
constexpr int kNameBytes = 8;
constexpr int kExtension = 8;
constexpr int kExtensionBytes = 3;
constexpr int kShortNameBytes = kNameBytes + kExtensionBytes;
constexpr int kAttribute = 11;
constexpr int kCase = 12;
constexpr int kClusterHigh = 20;  // 16 bits
constexpr int kClusterLow = 26;   // 16 bits
constexpr int kSize = 28;         // 32 bits

// The first byte of the name.
constexpr uint8_t kEndMark = 0x00;  // no entry here or after
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kStandsForE5 = 0x05;  // a name that begins with byte E5h keeps 05h there
// The case bits: the name, or the extension, is shown in lower case.
constexpr uint8_t kLowerCaseName = 0x08;
constexpr uint8_t kLowerCaseExtension = 0x10;
}  // namespace dir_entry

// A part of a long name: an entry whose attribute's low six bits are kAttribute, holding 13
// UTF-16 units of the name, the parts standing last one first ahead of their 8.3 entry.
namespace long_name {
constexpr int kOrder = 0;  // its number, 1 up, with kLastPart on the last
constexpr int kChecksum = 13;
constexpr int kUnitsPerPart = 13;
constexpr int kUnits[kUnitsPerPart] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

constexpr uint8_t kAttribute = 0x0F;
constexpr uint8_t kAttributeMask = 0x3F;
constexpr uint8_t kLastPart = 0x40;
constexpr uint8_t kNumberMask = 0x1F;
constexpr int kMostParts = 20;
}  // namespace long_name

}  // namespace pwk::fat
