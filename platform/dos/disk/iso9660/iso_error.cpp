// The texts and DOS codes of the errors met reading an ISO 9660 volume.
#include "platform/dos/disk/iso9660/iso_error.h"

#include "platform/dos/dos_constants.h"

namespace pwk {

// Maps each IsoError to a text for people and to a code for DOS. The texts are lower-case clauses
// without a full stop, because open_iso_image appends them to a sentence of its own.
const char* describe(IsoError error) {
  switch (error) {
    case IsoError::kNone:
      return "no error";
    case IsoError::kReadFailed:
      return "the image cannot be read";
    case IsoError::kTruncated:
      return "the image ends before the volume does";
    case IsoError::kOutsideVolume:
      return "an extent lies past the end of the volume";
    case IsoError::kRecordLength:
      return "a directory record is shorter than its fixed part or runs past its sector";
    case IsoError::kIdentifierLength:
      return "a directory record's identifier is empty or longer than the record";
    case IsoError::kSectionsBroken:
      return "a file's sections end before its last one";
    case IsoError::kInterleaveGapWithoutUnits:
      return "a file is interleaved with gaps but no file units";
    case IsoError::kDirectoryCycle:
      return "a directory is one of the directories above it";
    case IsoError::kDirectoryCrossLinked:
      return "a directory's records do not lead back to it and its parent";
    case IsoError::kDirectoryTooLong:
      // The figure repeats kMostDirectoryBytes, so the two must change together.
      return "a directory holds more than 16 MiB of records";
    case IsoError::kSystemUseLength:
      return "a System Use entry is shorter than its header or runs past its area";
    case IsoError::kContinuationLoop:
      return "a chain of continuation areas loops";
    case IsoError::kContinuationTooLong:
      return "a chain of continuation areas runs on too long";
    case IsoError::kLongNameTooLong:
      return "a Rock Ridge name is longer than 255 bytes";
  }
  // The switch has no default, which lets a compiler warn of an enumerator without a text; only a
  // value outside the enumeration gets here.
  return "unknown error";
}

// DOS callers take 0 as success, so every error must map to something else.
uint16_t dos_error_for(IsoError error) {
  return error == IsoError::kNone ? 0 : kErrorReadFault;
}

}  // namespace pwk
