// Pairing a directory's Joliet records with its ISO 9660 records, and taking their names.
#include "platform/dos/disk/iso9660/joliet.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/dos/disk/iso9660/iso_names.h"
#include "platform/dos/disk/iso9660/iso_record.h"
#include "platform/dos/dos_constants.h"

namespace pwk {
namespace {

using namespace iso9660;

struct JolietRecord {
  std::string name;  // in UTF-8, empty where it cannot be decoded
  bool directory = false;
  IsoSection first;  // its first section
  uint64_t size = 0;
};

// What a file or a subdirectory is known by in both trees: a file by its data (its first
// extent and size), a subdirectory by what is below it. Entries of one key are alike in all but
// their names where it is their data, or nothing with data below them.
struct Key {
  enum Kind : uint8_t { kData, kFilesBelow, kNothingBelow, kUnknown };
  Kind kind = kData;
  uint32_t block = 0;
  uint64_t size = 0;
  auto operator<=>(const Key&) const = default;
  bool alike() const { return kind == kData || kind == kNothingBelow; }
};

// How deep below a subdirectory the files that tell it apart are looked for.
constexpr int kMostDepth = 8;

// The most entries alike that are told apart by how far their names agree.
constexpr std::size_t kMostAlike = 64;
// The most bytes of subdirectories read to tell the subdirectories of one directory apart.
constexpr uint64_t kMostPairingBytes = 16 << 20;

struct Group {
  std::vector<IsoEntry*> entries;
  std::vector<JolietRecord*> records;
};

IsoError list_joliet(const IsoReader& reader, const IsoSection& section,
                     std::vector<JolietRecord>& records) {
  std::vector<uint8_t> bytes;
  if (const IsoError error = read_directory(reader, section, bytes); error != IsoError::kNone) {
    return error;
  }
  bool more_sections = false;
  return each_record(bytes.data(), bytes.size(), [&](const IsoRecord& record) {
    if (more_sections) {
      records.back().size += record.section.bytes;
    } else if (!record.is_dots() && !(record.flags & record::kAssociated)) {
      records.push_back({utf8_of_joliet(record.identifier),
                         (record.flags & record::kDirectory) != 0, record.section,
                         record.section.bytes});
    } else {
      return IsoError::kNone;
    }
    more_sections = record.flags & record::kMultiExtent;
    return IsoError::kNone;
  });
}

// What a subdirectory is known by in both trees: the first extent among the data of the files
// directly in it, or else of those below it (down to 8 levels), which the two trees share;
// kNothingBelow when no file with data is there; kUnknown when it cannot be read, or holds more
// bytes than are left of `budget`, the bytes the pairing of one directory may read.
Key key_below(const IsoReader& reader, const IsoSection& section, uint64_t& budget, int depth) {
  if (section.bytes > budget) return {Key::kUnknown};
  budget -= section.bytes;
  std::vector<uint8_t> bytes;
  if (read_directory(reader, section, bytes) != IsoError::kNone) return {Key::kUnknown};
  uint32_t first = 0;
  std::vector<IsoSection> subdirectories;
  const IsoError error = each_record(bytes.data(), bytes.size(), [&](const IsoRecord& record) {
    if (record.is_dots() || (record.flags & record::kAssociated)) return IsoError::kNone;
    if (record.flags & record::kDirectory) {
      subdirectories.push_back(record.section);
    } else if (record.section.bytes != 0 && (first == 0 || record.section.block < first)) {
      first = record.section.block;
    }
    return IsoError::kNone;
  });
  if (error != IsoError::kNone) return {Key::kUnknown};
  if (first != 0) return {Key::kFilesBelow, first};
  if (!subdirectories.empty() && depth == kMostDepth) return {Key::kUnknown};
  Key below{Key::kNothingBelow};
  for (const IsoSection& subdirectory : subdirectories) {
    const Key key = key_below(reader, subdirectory, budget, depth + 1);
    if (key.kind == Key::kUnknown) return key;
    if (key.kind == Key::kFilesBelow &&
        (below.kind != Key::kFilesBelow || key.block < below.block)) {
      below = key;
    }
  }
  return below;
}

// The Joliet name `joliet` as an ISO 9660 identifier would hold it: letters raised, digits and
// dots kept, every other character "_".
std::string iso_form(std::string_view joliet) {
  std::string form;
  for (std::size_t i = 0; i < joliet.size();) {
    auto c = static_cast<unsigned char>(joliet[i++]);
    if (c >= 0x80) {
      while (i < joliet.size() && (static_cast<unsigned char>(joliet[i]) & 0xC0) == 0x80) ++i;
      c = '_';
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 'a' + 'A');
    } else if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '.') {
      c = '_';
    }
    form += static_cast<char>(c);
  }
  return form;
}

// How many characters two names agree in from their start.
std::size_t agreement(std::string_view a, std::string_view b) {
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
      a.begin());
}

void pair(IsoEntry& entry, const JolietRecord& record) {
  if (is_host_name(record.name)) entry.long_name = record.name;
  if (entry.attribute & kDirectory) entry.joliet = record.first;
}

// The index of the one of `names` that agrees best with `name`, where none other agrees as
// well; -1 when there is none such.
int best_agreeing(std::string_view name, const std::vector<std::string_view>& names) {
  int best = -1;
  std::size_t best_agreement = 0;
  bool alike = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t agreed = agreement(name, names[i]);
    if (best < 0 || agreed > best_agreement) {
      best = static_cast<int>(i);
      best_agreement = agreed;
      alike = false;
    } else if (agreed == best_agreement) {
      alike = true;
    }
  }
  return alike ? -1 : best;
}

// Pairs a group's entries and records: one of each at once; else each entry with the one
// record whose ISO 9660 form is its DOS name, then (of at most 64 left on each side) an entry
// and a record that agree best with each other, as long as there are such, and then those left
// in their order where they are `alike`, or the last two.
void pair_group(const Group& group, bool alike) {
  std::vector<std::string> forms;
  std::unordered_map<std::string_view, int> by_form;  // -1 for a form of several records
  for (const JolietRecord* record : group.records) forms.push_back(iso_form(record->name));
  for (std::size_t r = 0; r < forms.size(); ++r) {
    const auto [at, fresh] = by_form.emplace(forms[r], static_cast<int>(r));
    if (!fresh) at->second = -1;
  }
  std::vector<std::size_t> entries_left;
  std::vector<bool> record_paired(forms.size());
  for (std::size_t e = 0; e < group.entries.size(); ++e) {
    const auto same = by_form.find(group.entries[e]->name);
    if (same != by_form.end() && same->second >= 0 && !record_paired[same->second]) {
      pair(*group.entries[e], *group.records[same->second]);
      record_paired[same->second] = true;
    } else {
      entries_left.push_back(e);
    }
  }
  std::vector<std::size_t> records_left;
  for (std::size_t r = 0; r < forms.size(); ++r) {
    if (!record_paired[r]) records_left.push_back(r);
  }
  for (bool paired = entries_left.size() <= kMostAlike && records_left.size() <= kMostAlike;
       paired;) {
    paired = false;
    std::vector<std::string_view> dos_names, record_forms;
    for (std::size_t e : entries_left) dos_names.push_back(group.entries[e]->name);
    for (std::size_t r : records_left) record_forms.push_back(forms[r]);
    for (std::size_t e = 0; e < dos_names.size() && !paired; ++e) {
      const int r = best_agreeing(dos_names[e], record_forms);
      if (r >= 0 && best_agreeing(record_forms[r], dos_names) == static_cast<int>(e)) {
        pair(*group.entries[entries_left[e]], *group.records[records_left[r]]);
        entries_left.erase(entries_left.begin() + static_cast<std::ptrdiff_t>(e));
        records_left.erase(records_left.begin() + r);
        paired = true;
      }
    }
  }
  if (alike || (entries_left.size() == 1 && records_left.size() == 1)) {
    for (std::size_t i = 0; i < std::min(entries_left.size(), records_left.size()); ++i) {
      pair(*group.entries[entries_left[i]], *group.records[records_left[i]]);
    }
  }
}

void pair_groups(const std::map<Key, Group>& groups) {
  for (const auto& [key, group] : groups) {
    if (!group.entries.empty() && !group.records.empty()) pair_group(group, key.alike());
  }
}

}  // namespace

IsoError take_joliet_names(const IsoReader& reader, const IsoSection& joliet,
                           std::vector<IsoEntry>& entries) {
  std::vector<JolietRecord> records;
  if (const IsoError error = list_joliet(reader, joliet, records); error != IsoError::kNone) {
    return error;
  }
  std::map<Key, Group> files;
  std::vector<IsoEntry*> directories;
  for (IsoEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.attribute & kDirectory) {
      directories.push_back(&entry);
    } else {
      files[{Key::kData, entry.sections.front().block, entry.size}].entries.push_back(&entry);
    }
  }
  std::vector<JolietRecord*> joliet_directories;
  for (JolietRecord& record : records) {
    if (record.directory) {
      joliet_directories.push_back(&record);
    } else {
      files[{Key::kData, record.first.block, record.size}].records.push_back(&record);
    }
  }
  pair_groups(files);
  // One subdirectory on each side is the same one; several are told apart by their files.
  std::map<Key, Group> subdirectories;
  const bool one_each = directories.size() == 1 && joliet_directories.size() == 1;
  uint64_t budget = kMostPairingBytes;
  const auto key_of = [&](const IsoSection& section) {
    return one_each ? Key{Key::kUnknown} : key_below(reader, section, budget, 1);
  };
  for (IsoEntry* entry : directories) {
    subdirectories[key_of(entry->sections.front())].entries.push_back(entry);
  }
  for (JolietRecord* record : joliet_directories) {
    subdirectories[key_of(record->first)].records.push_back(record);
  }
  pair_groups(subdirectories);
  return IsoError::kNone;
}

}  // namespace pwk
