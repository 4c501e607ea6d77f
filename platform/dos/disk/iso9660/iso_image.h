// An ISO 9660 volume in a CD image, for a drive to search as a DOS CD-ROM driver showed it: its
// directories listed in the order of their records with their DOS names, its files read by
// their extents, its size for the disk figures (a CD has no free space), and the Rock Ridge or
// Joliet long names of its files for the host. The image is read only through its block source
// and never written; every damage it holds is an error (iso_error.h), never a hang or a read
// outside the volume. Once open, every operation may be called from several threads at once:
// they share only the block source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/iso9660/iso_directory.h"
#include "platform/dos/disk/iso9660/iso_error.h"
#include "platform/dos/disk/iso9660/iso_reader.h"
#include "platform/dos/disk/iso9660/iso_volume.h"
#include "platform/dos/disk/iso9660/rock_ridge.h"

namespace pwk {

// A directory of the volume, and its parent. Its own records lead back to it and to its parent
// (else it cannot be listed), so a directory is entered from one directory only and a walk of
// the volume lists each directory once at most, however the image is damaged.
struct IsoDirectory {
  bool root = true;
  IsoSection section;         // where its records stand
  IsoSection joliet;          // its Joliet directory; no bytes when it has none
  uint32_t parent_block = 0;  // the block its parent's records begin at
};

// Where the long names of the files come from.
enum class IsoLongNames : uint8_t { kNone, kJoliet, kRockRidge };

class IsoImage {
 public:
  IsoImage(std::shared_ptr<const BlockSource> source, const IsoVolume& volume,
           const RockRidge& rock_ridge);

  // The volume identifier, as recorded (code page 437 bytes), without its trailing blanks.
  const std::string& label() const { return volume_.label; }
  uint32_t block_bytes() const { return volume_.block_bytes; }
  // Rock Ridge where the image has it, else Joliet where it has that.
  IsoLongNames long_names() const;
  bool rock_ridge() const { return rock_ridge_.present; }
  int joliet_level() const { return volume_.joliet_level; }
  // The interchange level its directories show, which no descriptor records: 3 where a file has
  // several sections, else 2 where a name is longer than 8.3 (a directory's than 8), else 1.
  // The first 65,536 directories are looked at, as far as their bytes stay within the volume's.
  int interchange_level() const;

  // The volume's blocks times the block size.
  int64_t disk_size() const;
  // A CD has no free space.
  int64_t disk_free() const { return 0; }

  IsoDirectory root() const;
  // The subdirectory that `entry` (an entry of `parent` with the directory bit, neither "."
  // nor "..") stands for: kDirectoryCycle when its extent is the root's or the parent's,
  // kDirectoryCrossLinked when an earlier entry of the parent has its extent. One that leads to a
  // directory further above is refused by its own records when it is listed.
  IsoError enter(const IsoDirectory& parent, const IsoEntry& entry, IsoDirectory& child) const;
  // The entries of `directory` as decode_directory gives them, with the Joliet names where the
  // image has no Rock Ridge, and every long name left empty filled with the DOS name.
  IsoError list(const IsoDirectory& directory, std::vector<IsoEntry>& entries) const;

  const IsoReader& reader() const { return reader_; }

 private:
  IsoVolume volume_;
  RockRidge rock_ridge_;
  IsoReader reader_;
};

// Opens the ISO 9660 volume of `source`: null, with the reason in `reason` (a clause such as
// "it holds no ISO 9660 volume descriptor at sector 16"), when it holds none, or when its root
// directory cannot be read.
std::unique_ptr<IsoImage> open_iso_image(std::shared_ptr<const BlockSource> source,
                                         std::string& reason);

}  // namespace pwk
