// A disk image as a drive's volume: its directories searched as DOS lists them (the 8.3 names,
// the attribute byte and sizes of the entries), its files read in the main flow and on reading
// threads, its disk figures from its file system, and each file named for the host as mtools
// takes it out of the image (IMAGE::/LONG/NAMES).
#pragma once

#include <memory>
#include <string>

#include "platform/dos/volume/dos_session.h"
#include "platform/dos/volume/volume.h"

namespace pwk {

// The image of the mapping `mapping` ("FILE" or "FILE@N", absolute), its files opened under the
// handles of `session`. Nothing is opened before it is first asked for.
std::unique_ptr<Volume> disk_image_volume(std::string mapping, std::shared_ptr<DosSession> session);

}  // namespace pwk
