// The host-to-DOS error table, for each thing a call may have sought.
#include "platform/dos/folder/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos/dos.h"

namespace pwk {
namespace {

// Passes each errno through dos_error once per Sought value and compares the results with DOS
// codes; only ENOENT and ELOOP give different codes by what was sought.
TEST(DosError, HostErrorsMapToExtendedErrorsByWhatWasSought) {
  struct Case {
    int host;
    uint16_t file, directory, file_to_read;
  } cases[] = {
      {ENOENT, 2, 3, 2},       {ENOTDIR, 3, 3, 3},
      {ENAMETOOLONG, 3, 3, 3}, {ELOOP, 3, 3, kErrorNoLongerListed},
      {EXDEV, 3, 3, 3},        {EMFILE, 4, 4, 4},
      {ENFILE, 4, 4, 4},       {EACCES, 5, 5, 5},
      {EPERM, 5, 5, 5},        {EBUSY, 32, 32, 32},
      {ETXTBSY, 32, 32, 32},   {EAGAIN, 33, 33, 33},
      {EIO, 30, 30, 30},       {EINVAL, 31, 31, 31},
      {ENXIO, 31, 31, 31},
  };
  // EINVAL and ENXIO have no row in the table, so they check the fallback, 31.
  for (const Case& c : cases) {
    // Leaves the second argument out, so the default, kFile, is tested too.
    EXPECT_EQ(dos_error(c.host), c.file) << c.host;
    EXPECT_EQ(dos_error(c.host, Sought::kDirectory), c.directory) << c.host;
    EXPECT_EQ(dos_error(c.host, Sought::kFileToRead), c.file_to_read) << c.host;
  }
}

}  // namespace
}  // namespace pwk
