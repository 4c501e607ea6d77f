// The numbers DOS gives meaning to: its extended error codes and the attribute bits of a
// directory entry, for the services and for the readers of disks, which need no more of DOS.
#pragma once

#include <cstdint>

namespace pwk {

// DOS extended error codes.
constexpr uint16_t kErrorFileNotFound = 2;
constexpr uint16_t kErrorPathNotFound = 3;
constexpr uint16_t kErrorTooManyOpenFiles = 4;
constexpr uint16_t kErrorAccessDenied = 5;
constexpr uint16_t kErrorInvalidHandle = 6;
constexpr uint16_t kErrorInsufficientMemory = 8;
constexpr uint16_t kErrorNoMoreFiles = 18;
constexpr uint16_t kErrorNotReady = 21;
constexpr uint16_t kErrorReadFault = 30;
constexpr uint16_t kErrorGeneralFailure = 31;
constexpr uint16_t kErrorSharingViolation = 32;
constexpr uint16_t kErrorLockViolation = 33;
constexpr uint16_t kErrorNetworkAccessDenied = 65;
// None of DOS's own: the host's, for an entry that is no longer what its folder's listing found,
// a file that has become a link, a FIFO or a device, or one whose folder has left the drive. It
// is passed over in silence, as an entry DOS never lists.
constexpr uint16_t kErrorNoLongerListed = 0x100;
// None of DOS's own either: a disk image met among a folder's files, to be searched as a folder,
// that cannot be, as its volume cannot be read. It is told as the critical-file dialog tells a
// file that cannot be read.
constexpr uint16_t kErrorDamagedImage = 0x101;

// Attribute bits of a directory entry.
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;

}  // namespace pwk
