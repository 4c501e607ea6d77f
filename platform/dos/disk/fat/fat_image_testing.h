// Test help for the FAT reader: a whole image read back through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/disk/fat/fat_image.h"

namespace pwk {

// One entry of an image as the reader gives it, depth first from the root: its path of long
// names ("/" the root, "/Sub Dir/x y.txt"), its entry, and for a file its contents (when they
// were asked for), and the error met entering and listing a directory or reading a file; an
// error of the root's own listing stands first, as an item "/".
struct ImageItem {
  std::string path;
  FatEntry entry;
  FatError error = FatError::kNone;
  std::string contents;
};

// Every directory and file of `image`; "." and ".." and the volume label are left out, and
// the entries of a directory that cannot be read stand as far as it was listed.
std::vector<ImageItem> read_whole_image(const FatImage& image, bool with_contents);

// The contents of `entry` read to its end in blocks of `block` bytes; `error` what stopped it.
std::string read_contents(const FatImage& image, const FatEntry& entry, FatError& error,
                          uint32_t block = 32768);

}  // namespace pwk
