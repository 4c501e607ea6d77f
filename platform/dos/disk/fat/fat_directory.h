// The entries of a FAT directory as DOS lists them, in their order on disk: the 8.3 name from
// the entry's own bytes, its attribute byte, size and first cluster, and the long name VFAT
// keeps in the entries ahead of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/disk/disk_file_system.h"
#include "platform/dos/disk/fat/fat_layout.h"

namespace pwk {

// An entry as a disk's file system lists it. Its name is the 8.3 name as DOS lists it: code page
// 437 bytes, the blanks and NULs that pad the name and the extension dropped, a dot only before
// an extension ("." and ".." as they are). Its long name is the name in UTF-8 as VFAT shows it:
// the long name when the entries ahead of this one hold a whole one for it (its checksum
// matching), or else the 8.3 name, in lower case where the entry's case bits say so. A long name
// with a control character, "/" or "\" in it is not taken. Its size is 32 bits.
struct FatEntry : DiskEntry {
  uint32_t first_cluster = 0;
  // A subdirectory whose first cluster an earlier entry of the same directory names already.
  bool shares_cluster = false;
};

// Decodes a directory's entries, fed to it in the order they are on disk; the long-name parts
// of an entry may come in an earlier call than the entry.
class DirectoryDecoder {
 public:
  // `fat32`: the entries' high cluster words count (elsewhere they may hold other things).
  explicit DirectoryDecoder(bool fat32) : fat32_(fat32) {}
  // Appends the entries of `bytes` (`size` a multiple of 32) to `entries`, leaving out deleted
  // entries and long-name parts; true when the directory's end mark was met, after which
  // nothing is read.
  bool decode(const uint8_t* bytes, std::size_t size, std::vector<FatEntry>& entries);

 private:
  void take_long_name_part(const uint8_t* part);
  FatEntry entry_of(const uint8_t* raw);

  bool fat32_;
  // The long name being gathered: its parts come last one first, numbered down to 1.
  bool gathering_ = false;
  int parts_ = 0;
  int awaited_ = 0;  // the number of the part that comes next; 0 once the name is whole
  uint8_t checksum_ = 0;
  uint16_t units_[fat::long_name::kMostParts * fat::long_name::kUnitsPerPart] = {};
};

// The checksum of an 8.3 name's 11 bytes, as its long-name parts carry it.
uint8_t short_name_checksum(const uint8_t* name);

}  // namespace pwk
