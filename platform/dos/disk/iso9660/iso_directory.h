// The entries of an ISO 9660 directory as a DOS CD-ROM driver delivered them, in the order of
// their records: the DOS name of each identifier, the attributes DOS showed for a CD's files,
// the size and sections of each file, and the Rock Ridge name where the record has one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/iso9660/iso_error.h"
#include "platform/dos/disk/iso9660/iso_reader.h"
#include "platform/dos/disk/iso9660/rock_ridge.h"

namespace pwk {

// A directory holds at most this many bytes of records here (some 100,000 entries with Rock
// Ridge names); a larger one is kDirectoryTooLong.
constexpr uint32_t kMostDirectoryBytes = 16 << 20;

// An entry as a disk's file system lists it. Its name is the DOS name
// (dos_name_of_identifier): the identifier's bytes, shown as code page 437; "." and ".." for a
// subdirectory's own record and its parent's; empty for an identifier of a version or dots
// alone, which no DOS path can name. Its long name is the name in UTF-8 for the host: the Rock
// Ridge name, or else the Joliet one, where the image has one that is_host_name takes; else the
// DOS name. Its attribute is read-only on every entry, as a CD's are, hidden where the existence
// bit is set, and directory; its size the sum of its sections' bytes, 64 bits.
struct IsoEntry : DiskEntry {
  // A file's extents in their order: one, or one for each section of a multi-extent file. A
  // directory's records stand in its first.
  std::vector<IsoSection> sections;
  // The same subdirectory in the Joliet tree, when one was found for it; no bytes otherwise.
  IsoSection joliet;
  // A subdirectory whose extent an earlier subdirectory of the same directory names already.
  bool shares_extent = false;
};

// Where a directory stands: the root, or a subdirectory whose own record and parent's record
// must name `block` and `parent_block`.
struct DirectoryPlace {
  bool root = true;
  uint32_t block = 0;
  uint32_t parent_block = 0;
};

// Reads the records of the directory at `section`: kDirectoryTooLong over the bound, or the
// error of reading them.
IsoError read_directory(const IsoReader& reader, const IsoSection& section,
                        std::vector<uint8_t>& bytes);

// The entries of a directory's records `bytes`, "." and ".." in a subdirectory (whose first
// two records must lead back to it and its parent, else kDirectoryCrossLinked with no
// entries), none in the root; associated files are left out, a multi-extent file's sections
// make one entry. On damage `entries` holds those before it; damage in an entry's Rock Ridge
// fields costs only that entry its long name, and the error is told once the listing is whole.
// Long names are left empty where the records give none.
IsoError decode_directory(const IsoReader& reader, const RockRidge& rock_ridge,
                          const DirectoryPlace& place, const std::vector<uint8_t>& bytes,
                          std::vector<IsoEntry>& entries);

}  // namespace pwk
