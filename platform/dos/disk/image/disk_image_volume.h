// A disk image as a drive's volume, whatever kind of image it is (disk_image.h): its directories
// searched as DOS lists them (the 8.3 names, the attribute byte and sizes of the entries), its
// files read in the main flow and on reading threads, its disk figures from its file system, and
// each file named for the host by the image's path, "::" and the path of long names
// (IMAGE::/LONG/NAMES), as mtools takes it out of a FAT image and xorriso out of a CD's.
#pragma once

#include <memory>
#include <string>

#include "platform/dos/volume/dos_session.h"
#include "platform/dos/volume/volume.h"

namespace pwk {

// The image of the mapping `mapping` ("FILE" or "FILE@N", absolute), its files opened under the
// handles of `session`, a container's disk read through at most `most_handles` library handles
// (one for each thread that reads at once). Nothing is opened before it is first asked for.
std::unique_ptr<Volume> disk_image_volume(std::string mapping, std::shared_ptr<DosSession> session,
                                          int most_handles);

}  // namespace pwk
