// The directory search of a disk image: a directory's entries delivered one by one as DOS
// delivers them (those the attribute mask and the pattern let through, the 8.3 names as the
// host's text), the subdirectory at hand searched in turn, the file at hand opened through the
// DOS file services or handed with the other files of its directory to reading threads, which
// may list the subdirectories ahead of the walk, each named for the host by its long names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/image/image_listing_ahead.h"
#include "platform/dos/dos.h"
#include "platform/dos/volume/dos_session.h"

namespace pwk {

// Whether `name` is that of a directory's "." or "..", which a subdirectory lists and no path
// names.
inline bool is_dots(std::string_view name) {
  return name == "." || name == "..";
}

// What the searches of one disk image share: the session they fail through, and the listing of
// its directories ahead of the walk, once a walk asks for it, where the image offers one. An
// image met among a folder's files offers none: the walk's listing ahead is the host's, and
// listings held ahead would hold the image open beyond the bound of images open.
struct ImageSearches {
  ImageSearches(std::shared_ptr<DosSession> run_session, bool offers_listing_ahead)
      : session(std::move(run_session)), lists_ahead(offers_listing_ahead) {}
  std::shared_ptr<DosSession> session;
  const bool lists_ahead;
  std::shared_ptr<ImageListingAhead> listing_ahead;
};

// Starts the search of `directory`, listed, whose files `files` indexes by name (none where they
// are still to be indexed), and whose host path is `host_path` (without a closing "/"), for the
// entries that fit `pattern` and `mask`: once `keep_listing` lets it go on, the first goes to
// `entry`, whose search delivers the others. 0, or the DOS error, which the session notes as
// the last failed call's.
uint16_t start_image_search(std::shared_ptr<ImageSearches> searches,
                            std::shared_ptr<const DiskDirectory> directory,
                            std::shared_ptr<const DirectoryFiles> files, std::string host_path,
                            std::string_view pattern, uint8_t mask, FoundEntry& entry,
                            const ListingCheck& keep_listing);

}  // namespace pwk
