// What can go wrong reading an ISO 9660 volume once it is open: each damage a distinct error,
// and the DOS extended error a drive over the image reports for it.
#pragma once

#include <cstdint>

namespace pwk {

enum class IsoError : uint8_t {
  kNone,
  kReadFailed,     // the host could not read the image
  kTruncated,      // the image ends before data the volume holds
  kOutsideVolume,  // an extent or a continuation area lies past the volume's end
  // A directory record that cannot be taken as one:
  kRecordLength,               // shorter than its fixed part, or running past its sector
  kIdentifierLength,           // an identifier of no bytes, or one longer than its record
  kSectionsBroken,             // a file's sections are not followed by its last one
  kInterleaveGapWithoutUnits,  // gaps between file units of no blocks
  // A directory that cannot be taken as one:
  kDirectoryCycle,        // its extent is the root's or its parent's
  kDirectoryCrossLinked,  // its records do not lead back to it and its parent, or an earlier
                          // subdirectory of the same parent has its extent
  kDirectoryTooLong,      // it holds more than the 16 MiB of records a directory may here
  // Rock Ridge fields that cannot be read (the entry keeps its ISO 9660 name):
  kSystemUseLength,      // a System Use entry shorter than its header or past its area
  kContinuationLoop,     // a chain of continuation areas comes back to one it passed
  kContinuationTooLong,  // a chain of more than 32 continuation areas, or one over 64 KiB
  kLongNameTooLong,      // a Rock Ridge name of more than 255 bytes
};

// A short description for messages and tests, such as "a directory record runs past its sector".
const char* describe(IsoError error);

// The DOS extended error for `error`: a read fault (30) for every damage, so that the
// critical-file dialog names the file; 0 for kNone.
uint16_t dos_error_for(IsoError error);

}  // namespace pwk
