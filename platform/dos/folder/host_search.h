// The directory search over host folders: each directory listed once in byte order, DOS
// attributes taken from the listing, the status fetched only for the bits that need it, and its
// entries handed on beneath it (a directory searched, a file opened or queued for a reading
// thread) without following a link. A directory is opened by its path beneath its drive's root,
// and is left as soon as it is found somewhere else: nothing of a folder moved out of the drive
// is listed or read.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/folder/host_dir.h"
#include "platform/dos/folder/listing_ahead.h"
#include "platform/dos/folder/pseudo_mounts.h"
#include "platform/dos/volume/dos_session.h"
#include "platform/dos/volume/met_image.h"

namespace pwk {

// What the searches of every host folder share.
struct FolderContext {
  FolderContext(std::size_t open_dir_limit, std::shared_ptr<DosSession> run_session)
      : session(std::move(run_session)), open_dirs(open_dir_limit) {}
  std::shared_ptr<DosSession> session;
  OpenDirectories open_dirs;
  PseudoMounts mounts;
  uid_t user = 0;            // the effective user
  uint64_t queued_dirs = 0;  // the directories whose files were queued for reading threads
  std::shared_ptr<HostListingAhead> listing_ahead;  // once a walk asks for it
  // What opens the disk images met among the files, which are then searched as folders too;
  // null where they are files only.
  std::unique_ptr<ImageOpener> images;
  std::vector<std::string_view> path_names;         // reused by every host path built
  std::string anchored_path;                        // reused by every directory opened at its place
  // What one read of a directory's entries delivers.
  alignas(dirent64) char listing_buffer[32768];
};

// Lists `dir` (which must hold its descriptor), asking `keep_listing` between two reads, and
// delivers its first entry that fits `pattern` and `mask` into `entry`: 0, or 18 when there is
// none (also when the folder, opened at `opened_us` on the fine clock, was found elsewhere once
// it was listed). "." and ".." come first when `with_dots`. Names holding a backslash cannot be
// written in a DOS path and are left out. A host error while listing gives its DOS code.
// Where `context` opens images, a regular file that holds one is a system file, and the folders
// of the image follow its entry.
uint16_t start_host_search(const std::shared_ptr<FolderContext>& context,
                           std::shared_ptr<HostDir> dir, bool with_dots, std::string_view pattern,
                           uint8_t mask, FoundEntry& entry, const ListingCheck& keep_listing,
                           int64_t opened_us);

}  // namespace pwk
