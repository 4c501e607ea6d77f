// An ISO 9660 volume: opening it, listing its directories and entering them.
#include "platform/dos/disk/iso9660/iso_image.h"

#include <algorithm>

#include "platform/dos/disk/iso9660/iso_record.h"
#include "platform/dos/disk/iso9660/joliet.h"
#include "platform/dos/dos_constants.h"
#include "platform/shared/cp437.h"

namespace pwk {
namespace {

// Whether the root's own record, the first of its records, tells of Rock Ridge.
IsoError find_root_rock_ridge(const IsoReader& reader, const IsoSection& root,
                              RockRidge& rock_ridge) {
  IsoSection first = root;
  // One sector is enough, since a record may not run past its sector, and it keeps a damaged root
  // length from sizing the buffer.
  first.bytes = std::min(root.bytes, iso9660::kSectorBytes);
  if (const IsoError error = reader.check(first); error != IsoError::kNone) return error;
  std::vector<uint8_t> bytes(first.bytes);
  if (const IsoError error = reader.read_section(first, 0, bytes.data(), bytes.size());
      error != IsoError::kNone) {
    return error;
  }
  IsoRecord own;
  // A length byte of 0 means that no record starts here. The test for no bytes comes first, so
  // that a root of size 0 is not indexed.
  if (bytes.empty() || bytes[0] == 0) return IsoError::kRecordLength;
  if (const IsoError error = read_record(bytes.data(), bytes.size(), own);
      error != IsoError::kNone) {
    return error;
  }
  return find_rock_ridge(reader, own.system_use, own.system_use_bytes, rock_ridge);
}

}  // namespace

IsoImage::IsoImage(std::shared_ptr<const BlockSource> source, const IsoVolume& volume,
                   const RockRidge& rock_ridge)
    : volume_(volume),
      rock_ridge_(rock_ridge),
      reader_(std::move(source), volume.block_bytes, volume.volume_blocks) {}

IsoLongNames IsoImage::long_names() const {
  // Rock Ridge wins where a volume has both, in step with list, which turns to the Joliet tree
  // only without it.
  if (rock_ridge_.present) return IsoLongNames::kRockRidge;
  return volume_.joliet_level != 0 ? IsoLongNames::kJoliet : IsoLongNames::kNone;
}

int64_t IsoImage::disk_size() const {
  // Widened before the multiplication: 3,000,000 blocks of 2048 bytes make 6,144,000,000, more
  // than 32 bits hold.
  return int64_t{volume_.volume_blocks} * volume_.block_bytes;
}

namespace {

// Whether `entry` has a name of level 1: up to eight characters, and for a file a dot and up
// to three more.
bool has_level_one_name(const IsoEntry& entry) {
  const std::size_t dot = entry.name.find('.');
  if (entry.attribute & kDirectory) return dot == std::string::npos && entry.name.size() <= 8;
  if (dot == std::string::npos) return entry.name.size() <= 8;
  // README.TXT has its dot at 6 and 10 - 6 - 1 = 3 characters after it, so it passes; INDEX.HTML
  // has 4 and fails. A second dot fails too.
  return dot <= 8 && entry.name.size() - dot - 1 <= 3 &&
         entry.name.find('.', dot + 1) == std::string::npos;
}

}  // namespace

// Works the level out from what the directories hold: a file of several sections settles it at 3
// at once, a name beyond level 1 raises it to 2, and otherwise it stays 1. The walk keeps its own
// stack instead of recursing, so deep nesting cannot exhaust the call stack.
int IsoImage::interchange_level() const {
  constexpr std::size_t kMostDirectories = 65536;
  int level = 1;
  std::vector<IsoDirectory> waiting = {root()};
  std::vector<uint8_t> bytes;
  std::vector<IsoEntry> entries;
  // A sound volume's directories take no more bytes than the volume: a damaged one whose
  // directories overlap is read no further than that.
  uint64_t bytes_left = static_cast<uint64_t>(disk_size());
  for (std::size_t listed = 0; !waiting.empty() && listed < kMostDirectories; ++listed) {
    const IsoDirectory directory = std::move(waiting.back());
    waiting.pop_back();
    const DirectoryPlace place{directory.root, directory.section.block, directory.parent_block};
    if (directory.section.bytes > bytes_left) break;
    bytes_left -= directory.section.bytes;
    // A directory that cannot be read is passed over, and the level then rests on the others.
    if (read_directory(reader_, directory.section, bytes) != IsoError::kNone) continue;
    // Only DOS names matter here, so the volume's own Rock Ridge state is not handed over. The
    // error is ignored: entries decoded before the damage still count.
    decode_directory(reader_, RockRidge{}, place, bytes, entries);
    for (const IsoEntry& entry : entries) {
      if (entry.name == "." || entry.name == "..") continue;
      if (entry.sections.size() > 1) return 3;
      if (!has_level_one_name(entry)) level = 2;
      IsoDirectory child;
      // Subdirectories that enter refuses are not queued, which keeps direct cycles and repeated
      // extents out of the walk.
      if ((entry.attribute & kDirectory) && enter(directory, entry, child) == IsoError::kNone) {
        waiting.push_back(std::move(child));
      }
    }
  }
  return level;
}

IsoDirectory IsoImage::root() const {
  IsoDirectory root;
  root.section = volume_.root;
  root.joliet = volume_.joliet_root;
  // The root is its own parent, so its parent block is its own block.
  root.parent_block = volume_.root.block;
  return root;
}

// Stops a step back to the parent itself or to the root; longer loops show up when the child is
// listed. With the root at 20, A at 30 and B at 40 inside A, an entry in B naming 30 passes here,
// but the records at 30 give 20 as their parent where 40 is expected, and decode_directory reports
// kDirectoryCrossLinked. `child` is written only once all tests have passed.
IsoError IsoImage::enter(const IsoDirectory& parent, const IsoEntry& entry,
                         IsoDirectory& child) const {
  const uint32_t block = entry.sections.front().block;
  if (block == parent.section.block || block == volume_.root.block) {
    return IsoError::kDirectoryCycle;
  }
  if (entry.shares_extent) return IsoError::kDirectoryCrossLinked;
  child.root = false;
  child.section = entry.sections.front();
  child.joliet = entry.joliet;
  child.parent_block = parent.section.block;
  return IsoError::kNone;
}

IsoError IsoImage::list(const IsoDirectory& directory, std::vector<IsoEntry>& entries) const {
  entries.clear();
  std::vector<uint8_t> bytes;
  if (const IsoError error = read_directory(reader_, directory.section, bytes);
      error != IsoError::kNone) {
    return error;
  }
  const DirectoryPlace place{directory.root, directory.section.block, directory.parent_block};
  IsoError error = decode_directory(reader_, rock_ridge_, place, bytes, entries);
  // A cross-linked directory has no entries left to name, so its Joliet twin is not read.
  if (!rock_ridge_.present && directory.joliet.bytes != 0 &&
      error != IsoError::kDirectoryCrossLinked) {
    const IsoError joliet = take_joliet_names(reader_, directory.joliet, entries);
    // Damage in the ISO 9660 records outranks damage in the Joliet ones.
    if (error == IsoError::kNone) error = joliet;
  }
  // Runs last, so that the DOS name fills in only where neither Rock Ridge nor Joliet gave one.
  for (IsoEntry& entry : entries) {
    if (entry.long_name.empty()) entry.long_name = cp437_to_utf8(entry.name);
  }
  return error;
}

std::unique_ptr<IsoImage> open_iso_image(std::shared_ptr<const BlockSource> source,
                                         std::string& reason) {
  IsoVolume volume;
  // The descriptors come first, because the block size, the volume's length and the root's extent
  // that the next step needs are taken from them.
  if (!read_volume_descriptors(*source, volume, reason)) return nullptr;
  RockRidge rock_ridge;
  if (const IsoError error = find_root_rock_ridge(
          IsoReader(source, volume.block_bytes, volume.volume_blocks), volume.root, rock_ridge);
      error != IsoError::kNone) {
    reason = std::string("its root directory cannot be read: ") + describe(error);
    return nullptr;
  }
  return std::make_unique<IsoImage>(std::move(source), volume, rock_ridge);
}

}  // namespace pwk
