// What can go wrong reading a FAT volume in a disk image once it is open: each damage a
// distinct error, and the DOS extended error a drive over the image reports for it.
#pragma once

#include <cstdint>

#include "platform/dos/disk/block_source.h"

namespace pwk {

enum class FatError : uint8_t {
  kNone,
  kReadFailed,  // the host could not read the image
  kTruncated,   // the image, or its partition, ends before data the volume holds
  // A cluster chain that a file's size or a directory still needs is broken:
  kChainLoop,        // it comes back to a cluster it held (anywhere along it)
  kChainFree,        // it leads to a cluster marked free
  kChainReserved,    // it leads to a reserved or bad cluster
  kChainOutOfRange,  // it leads to a cluster number past the volume's last cluster
  kChainShort,       // it ends before the file's size is reached
  // A directory that cannot be taken as one:
  kDirectoryCycle,        // its cluster is the root's or its parent's
  kDirectoryCrossLinked,  // no "." in its cluster names it (as in a file's), an earlier entry
                          // of the same directory names its cluster, or the walk entered it
                          // from another directory
  kDirectoryTooLong,      // it goes on past the 65,536 entries a directory can hold
};

// The error of a read of the volume's bytes: kTruncated where they end first, kReadFailed where
// the host cannot read them.
FatError fat_error_of(BlockRead read);

// A short description for messages and tests, such as "a cluster chain loops".
const char* describe(FatError error);

// The DOS extended error for `error`: a read fault (30) for every damage, so that the
// critical-file dialog names the file; 0 for kNone.
uint16_t dos_error_for(FatError error);

}  // namespace pwk
