// The directory search of a disk image: a directory's entries delivered one by one as DOS
// delivers them (those the attribute mask and the pattern let through, the 8.3 names as the
// host's text), the subdirectory at hand searched in turn, the file at hand opened through the
// DOS file services or queued for a reading thread, each named for the host by its long names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/dos.h"
#include "platform/dos/volume/dos_session.h"

namespace pwk {

// Whether `name` is that of a directory's "." or "..", which a subdirectory lists and no path
// names.
inline bool is_dots(std::string_view name) {
  return name == "." || name == "..";
}

// Starts the search of `directory`, listed, whose host path is `host_path` (without a closing
// "/"), for the entries that fit `pattern` and `mask`: once `keep_listing` lets it go on, the
// first goes to `entry`, whose search delivers the others. 0, or the DOS error, which `session`
// notes as the last failed call's.
uint16_t start_image_search(std::shared_ptr<DosSession> session,
                            std::shared_ptr<const DiskDirectory> directory, std::string host_path,
                            std::string_view pattern, uint8_t mask, FoundEntry& entry,
                            const ListingCheck& keep_listing);

}  // namespace pwk
