// Joliet names for the entries of an ISO 9660 directory. The Joliet tree is a second hierarchy
// of directories over the same file data, so a directory's Joliet records are paired with its
// ISO 9660 records by what they share: a file by its first extent and size, a subdirectory by
// the first extent among the data of the files directly in it, or else below it. Records that
// this leaves alike (empty files, say) are paired by the Joliet name whose ISO 9660 form is the
// DOS name, else by how far the two agree where one agrees best, and those alike in all but
// their names that are left in their order; elsewhere an entry keeps its DOS name.
#pragma once

#include <vector>

#include "platform/dos/disk/iso9660/iso_directory.h"
#include "platform/dos/disk/iso9660/iso_error.h"
#include "platform/dos/disk/iso9660/iso_reader.h"

namespace pwk {

// Gives the entries of a directory (decode_directory's) the names of its Joliet directory at
// `joliet`, and each subdirectory its own Joliet directory. The error of reading the Joliet
// directory, which leaves the names as they were.
IsoError take_joliet_names(const IsoReader& reader, const IsoSection& joliet,
                           std::vector<IsoEntry>& entries);

}  // namespace pwk
