// Directory records decoded into entries: DOS names, attributes, sections, Rock Ridge names.
#include "platform/dos/disk/iso9660/iso_directory.h"

#include <string_view>
#include <unordered_set>

#include "platform/dos/disk/iso9660/iso_names.h"
#include "platform/dos/disk/iso9660/iso_record.h"
#include "platform/dos/dos_constants.h"

namespace pwk {
namespace {

using namespace iso9660;

// Turns the raw records of one directory into the entries DOS sees. read_directory fetches the
// bytes under a size bound, and decode_directory walks them record by record: in a subdirectory
// the first two must be its own and its parent's, a multi-extent file's further records join the
// entry before them, and the rest become entries or are dropped. After the walk an unfinished file
// is taken off, and subdirectories that repeat an extent are marked, which IsoImage::enter later
// refuses.
IsoEntry dots_entry(const IsoRecord& record, const char* name) {
  IsoEntry entry;
  entry.name = entry.long_name = name;
  entry.attribute = kReadOnly | kDirectory;
  entry.size = record.section.bytes;
  entry.sections.push_back(record.section);
  return entry;
}

uint8_t attribute_of(uint8_t flags) {
  return kReadOnly | (flags & record::kExistence ? kHidden : 0) |
         (flags & record::kDirectory ? kDirectory : 0);
}

// Marks each subdirectory whose extent an earlier one names already.
void mark_shared_extents(std::vector<IsoEntry>& entries) {
  std::unordered_set<uint32_t> named;
  for (IsoEntry& entry : entries) {
    if (!(entry.attribute & kDirectory) || entry.name == "." || entry.name == "..") continue;
    // The insert reports false when the block is in the set already: of subdirectories at blocks
    // 30, 31 and 30, only the third is marked.
    entry.shares_extent = !named.insert(entry.sections.front().block).second;
  }
}

}  // namespace

IsoError read_directory(const IsoReader& reader, const IsoSection& section,
                        std::vector<uint8_t>& bytes) {
  bytes.clear();
  // Both tests come before the resize, so that a damaged length cannot ask for a huge buffer;
  // exactly 16 MiB still passes.
  if (section.bytes > kMostDirectoryBytes) return IsoError::kDirectoryTooLong;
  if (const IsoError error = reader.check(section); error != IsoError::kNone) return error;
  bytes.resize(section.bytes);
  return reader.read_section(section, 0, bytes.data(), bytes.size());
}

IsoError decode_directory(const IsoReader& reader, const RockRidge& rock_ridge,
                          const DirectoryPlace& place, const std::vector<uint8_t>& bytes,
                          std::vector<IsoEntry>& entries) {
  entries.clear();
  IsoError name_error = IsoError::kNone;  // the first damage of a Rock Ridge name
  int position = 0;
  bool more_sections = false;    // the last entry's sections go on in the next record
  std::string_view sections_of;  // the identifier they go on under
  IsoError error = each_record(bytes.data(), bytes.size(), [&](const IsoRecord& record) {
    // Counts skipped records too, so that the first two are known by their place and not by their
    // content.
    const int at = position++;
    if (!place.root && at < 2) {
      const uint8_t own = at == 0 ? record::kSelf : record::kParent;
      if (!record.is_dots() || static_cast<uint8_t>(record.identifier[0]) != own ||
          !(record.flags & record::kDirectory) ||
          record.section.block != (at == 0 ? place.block : place.parent_block)) {
        return IsoError::kDirectoryCrossLinked;
      }
      entries.push_back(dots_entry(record, at == 0 ? "." : ".."));
      return IsoError::kNone;
    }
    if (more_sections) {
      // A further section must repeat the identifier and be no directory; the first record without
      // the multi-extent flag ends the file.
      if (record.identifier != sections_of || (record.flags & record::kDirectory)) {
        return IsoError::kSectionsBroken;
      }
      IsoEntry& file = entries.back();
      file.sections.push_back(record.section);
      file.size += record.section.bytes;
      more_sections = record.flags & record::kMultiExtent;
      return IsoError::kNone;
    }
    if (record.is_dots() || (record.flags & record::kAssociated)) return IsoError::kNone;
    if ((record.flags & record::kMultiExtent) && (record.flags & record::kDirectory)) {
      return IsoError::kSectionsBroken;
    }
    IsoEntry entry;
    entry.name = dos_name_of_identifier(record.identifier);
    entry.attribute = attribute_of(record.flags);
    entry.size = record.section.bytes;
    entry.sections.push_back(record.section);
    if (rock_ridge.present) {
      std::string name;
      const IsoError damage =
          rock_ridge_name(reader, rock_ridge, record.system_use, record.system_use_bytes, name);
      // The first damage is kept and the walk goes on; it is returned only if the records
      // themselves raised no error.
      if (name_error == IsoError::kNone) name_error = damage;
      if (is_host_name(name)) entry.long_name = std::move(name);
    }
    more_sections = record.flags & record::kMultiExtent;
    sections_of = record.identifier;
    entries.push_back(std::move(entry));
    return IsoError::kNone;
  });
  if (error == IsoError::kNone && !place.root && position < 2) {
    error = IsoError::kDirectoryCrossLinked;
  }
  // The file's last section never came, so its size and extents are incomplete and it is dropped.
  // An error that stopped the walk takes precedence.
  if (more_sections) {
    entries.pop_back();
    if (error == IsoError::kNone) error = IsoError::kSectionsBroken;
  }
  if (error == IsoError::kDirectoryCrossLinked) entries.clear();
  mark_shared_extents(entries);
  return error != IsoError::kNone ? error : name_error;
}

}  // namespace pwk
