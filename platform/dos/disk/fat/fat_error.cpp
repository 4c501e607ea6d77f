// The texts and DOS codes of the errors met reading a FAT volume.
#include "platform/dos/disk/fat/fat_error.h"

#include "platform/dos/dos_constants.h"

namespace pwk {

// `kFailed` leaves the switch for the return behind it, so a value that is none of the enumerators
// also counts as a failed read.
FatError fat_error_of(BlockRead read) {
  switch (read) {
    case BlockRead::kDone:
      return FatError::kNone;
    case BlockRead::kTruncated:
      return FatError::kTruncated;
    case BlockRead::kFailed:
      break;
  }
  return FatError::kReadFailed;
}

// The texts are string literals, so the caller may keep the pointer and must not free it. With no
// default label, a compiler can warn when a new enumerator lacks its text; the last return serves
// values outside the enumeration.
const char* describe(FatError error) {
  switch (error) {
    case FatError::kNone:
      return "no error";
    case FatError::kReadFailed:
      return "the image cannot be read";
    case FatError::kTruncated:
      return "the image ends before the volume does";
    case FatError::kChainLoop:
      return "a cluster chain loops";
    case FatError::kChainFree:
      return "a cluster chain leads to a free cluster";
    case FatError::kChainReserved:
      return "a cluster chain leads to a reserved or bad cluster";
    case FatError::kChainOutOfRange:
      return "a cluster chain leads past the last cluster";
    case FatError::kChainShort:
      return "a cluster chain ends before the file does";
    case FatError::kDirectoryCycle:
      return "a directory is one of the directories above it";
    case FatError::kDirectoryCrossLinked:
      return "a directory entry names a cluster that holds no directory of its own, or one that "
             "another directory leads to";
    case FatError::kDirectoryTooLong:
      return "a directory goes on past 65,536 entries";
  }
  return "unknown error";
}

// Which damage it was is lost here; a caller that wants to tell it must keep the FatError and use
// describe.
uint16_t dos_error_for(FatError error) {
  return error == FatError::kNone ? 0 : kErrorReadFault;
}

}  // namespace pwk
