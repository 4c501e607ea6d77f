// Directory entries decoded: 8.3 names, attributes, clusters, and VFAT long names in UTF-8.
#include "platform/dos/disk/fat/fat_directory.h"

#include <algorithm>

#include "platform/dos/disk/fat/fat_layout.h"
#include "platform/dos/disk/little_endian.h"
#include "platform/dos/dos_constants.h"
#include "platform/shared/cp437.h"
#include "platform/shared/utf8.h"

namespace pwk {
namespace {

namespace dir_entry = fat::dir_entry;
namespace long_name = fat::long_name;

// The long name of `count` UTF-16 units, up to the first 0000h (or FFFFh, the padding behind
// it), in UTF-8; a lone surrogate becomes U+FFFD. Empty when it holds a character that no
// name may hold (a C0 or C1 control, DEL, "/" or "\\"), or is "." or "..".
std::string utf8_of_units(const uint16_t* units, int count) {
  std::string text;
  for (int i = 0; i < count && units[i] != 0x0000 && units[i] != 0xFFFF; ++i) {
    char32_t c = units[i];
    // A high and a low unit make one character: D83Dh DE00h gives 10000h + (3Dh << 10) + 200h =
    // 1F600h. The `i + 1 < count` test keeps the look ahead inside the units, and `++i` uses up
    // the second one.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    // One forbidden character gives up the whole name; the empty result makes entry_of fall back
    // to the 8.3 name.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == '/' || c == '\\') return "";
    append_utf8(text, c);
  }
  if (text == "." || text == "..") return "";
  return text;
}

// Part of an 8.3 name without its padding: the blanks and NULs that trail it.
std::string trimmed(const uint8_t* bytes, std::size_t count) {
  while (count > 0 && (bytes[count - 1] == ' ' || bytes[count - 1] == '\0')) --count;
  return std::string(reinterpret_cast<const char*>(bytes), count);
}

// Only A to Z change; code page 437 letters above 7Fh keep their bytes, so this runs before the
// conversion to UTF-8.
std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

uint8_t short_name_checksum(const uint8_t* name) {
  uint8_t sum = 0;
  for (int i = 0; i < dir_entry::kShortNameBytes; ++i) {
    // Rotates the sum right by one bit, then adds the byte modulo 256: 01h turns to 80h, and
    // adding 41h gives C1h.
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  }
  return sum;
}

// A part flagged as last starts a name afresh; each later one must carry the awaited number and
// the same checksum, or gathering stops until the next flagged part. A name of 22 units comes as
// part 2, filling units 13 to 25, then part 1, filling 0 to 12, which leaves `awaited_` at 0.
void DirectoryDecoder::take_long_name_part(const uint8_t* part) {
  using namespace long_name;
  const int number = part[kOrder] & kNumberMask;
  if (part[kOrder] & kLastPart) {
    // The range keeps the index into `units_` below within the array.
    gathering_ = number >= 1 && number <= kMostParts;
    parts_ = awaited_ = number;
    // Zero needs its own test: once part 1 is in, `awaited_` is 0 and a part numbered 0 would
    // match it.
    checksum_ = part[kChecksum];
  } else if (!gathering_ || number == 0 || number != awaited_ || part[kChecksum] != checksum_) {
    gathering_ = false;
  }
  if (!gathering_) return;
  uint16_t* units = units_ + (number - 1) * kUnitsPerPart;
  for (int i = 0; i < kUnitsPerPart; ++i) {
    units[i] = static_cast<uint16_t>(little_16(part + kUnits[i]));
  }
  --awaited_;
}

FatEntry DirectoryDecoder::entry_of(const uint8_t* raw) {
  uint8_t name[dir_entry::kShortNameBytes];
  std::copy(raw + dir_entry::kName, raw + dir_entry::kName + dir_entry::kShortNameBytes, name);
  // Done on the copy only: decode has already told deleted entries by the raw byte, and the
  // checksum below is taken over the bytes as stored.
  if (name[0] == dir_entry::kStandsForE5) name[0] = dir_entry::kDeleted;
  FatEntry found;
  const std::string base = trimmed(name, dir_entry::kNameBytes);
  const std::string extension = trimmed(name + dir_entry::kExtension, dir_entry::kExtensionBytes);
  found.name = extension.empty() ? base : base + '.' + extension;
  found.attribute = raw[dir_entry::kAttribute];
  found.size = little_32(raw + dir_entry::kSize);
  found.first_cluster = little_16(raw + dir_entry::kClusterLow) |
                        (fat32_ ? little_16(raw + dir_entry::kClusterHigh) << 16 : 0);
  const bool whole_long_name = gathering_ && awaited_ == 0 &&
                               short_name_checksum(raw + dir_entry::kName) == checksum_ &&
                               !(found.attribute & kVolumeLabel);
  // Whatever was gathered belongs to this entry alone, used or not, so the next one starts with
  // nothing.
  gathering_ = false;
  if (whole_long_name) found.long_name = utf8_of_units(units_, parts_ * long_name::kUnitsPerPart);
  // Empty both when no whole long name stood ahead and when utf8_of_units refused it.
  if (found.long_name.empty()) {
    // A volume label is shown as stored, whatever its case byte holds.
    const uint8_t case_bits = found.attribute & kVolumeLabel ? 0 : raw[dir_entry::kCase];
    const std::string shown_base = case_bits & dir_entry::kLowerCaseName ? lowered(base) : base;
    const std::string shown_extension =
        case_bits & dir_entry::kLowerCaseExtension ? lowered(extension) : extension;
    found.long_name =
        cp437_to_utf8(extension.empty() ? shown_base : shown_base + '.' + shown_extension);
  }
  return found;
}

bool DirectoryDecoder::decode(const uint8_t* bytes, std::size_t size,
                              std::vector<FatEntry>& entries) {
  for (std::size_t at = 0; at + dir_entry::kBytes <= size; at += dir_entry::kBytes) {
    const uint8_t* raw = bytes + at;
    if (raw[dir_entry::kName] == dir_entry::kEndMark) return true;
    // This test must come before the attribute's: a deleted long-name part keeps its attribute,
    // and its first byte is no longer a part number.
    if (raw[dir_entry::kName] == dir_entry::kDeleted) {
      gathering_ = false;
    } else if ((raw[dir_entry::kAttribute] & long_name::kAttributeMask) == long_name::kAttribute) {
      take_long_name_part(raw);
    } else {
      entries.push_back(entry_of(raw));
    }
  }
  return false;
}

}  // namespace pwk
