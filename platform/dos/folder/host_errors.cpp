// The errno-to-DOS table.
#include "platform/dos/folder/host_errors.h"

#include <cerrno>

#include "platform/dos/dos_path.h"

namespace pwk {
namespace {

struct HostToDos {
  int host_errno;
  uint16_t dos;
};

// A path that leads through a file, out of the drive or through a link where none may be, names
// no path there is.
constexpr HostToDos kHostToDos[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {ENAMETOOLONG, kErrorPathNotFound},
    {ELOOP, kErrorPathNotFound},
    {EXDEV, kErrorPathNotFound},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EBUSY, kErrorSharingViolation},
    {ETXTBSY, kErrorSharingViolation},
    {EAGAIN, kErrorLockViolation},
    {EIO, kErrorReadFault},
};

}  // namespace

uint16_t dos_error(int host_errno, Sought sought) {
  if (host_errno == ENOENT && sought == Sought::kDirectory) return kErrorPathNotFound;
  if (host_errno == ELOOP && sought == Sought::kFileToRead) return kErrorNoLongerListed;
  for (const HostToDos& row : kHostToDos) {
    if (row.host_errno == host_errno) return row.dos;
  }
  return kErrorGeneralFailure;
}

bool is_out_of_descriptors(int host_errno) {
  return host_errno == EMFILE || host_errno == ENFILE;
}

}  // namespace pwk
