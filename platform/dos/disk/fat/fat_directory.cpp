// Directory entries decoded: 8.3 names, attributes, clusters, and VFAT long names in UTF-8.
#include "platform/dos/disk/fat/fat_directory.h"

#include <algorithm>

#include "platform/dos/disk/little_endian.h"
#include "platform/dos/dos_constants.h"
#include "platform/shared/cp437.h"
#include "platform/shared/utf8.h"

namespace pwk {
namespace {

constexpr uint8_t kEndMark = 0x00;
constexpr uint8_t kDeleted = 0xE5;
constexpr uint8_t kStandsForE5 = 0x05;  // a name that begins with byte E5h keeps 05h there
constexpr uint8_t kLongNamePart = 0x0F;
constexpr uint8_t kLowerCaseBase = 0x08;  // the case bits of byte 12
constexpr uint8_t kLowerCaseExtension = 0x10;
constexpr int kLastPart = 0x40;
constexpr int kUnitsPerPart = 13;
// Where the 13 UTF-16 units of a long-name part stand.
constexpr int kUnitOffsets[kUnitsPerPart] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The long name of `count` UTF-16 units, up to the first 0000h (or FFFFh, the padding behind
// it), in UTF-8; a lone surrogate becomes U+FFFD. Empty when it holds a character that no
// name may hold (a C0 or C1 control, DEL, "/" or "\\"), or is "." or "..".
std::string utf8_of_units(const uint16_t* units, int count) {
  std::string text;
  for (int i = 0; i < count && units[i] != 0x0000 && units[i] != 0xFFFF; ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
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

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

uint8_t short_name_checksum(const uint8_t* name) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

void DirectoryDecoder::take_long_name_part(const uint8_t* part) {
  const int number = part[0] & 0x1F;
  if (part[0] & kLastPart) {
    gathering_ = number >= 1 && number <= 20;
    parts_ = awaited_ = number;
    checksum_ = part[13];
  } else if (!gathering_ || number == 0 || number != awaited_ || part[13] != checksum_) {
    gathering_ = false;
  }
  if (!gathering_) return;
  uint16_t* units = units_ + (number - 1) * kUnitsPerPart;
  for (int i = 0; i < kUnitsPerPart; ++i)
    units[i] = static_cast<uint16_t>(little_16(part + kUnitOffsets[i]));
  --awaited_;
}

FatEntry DirectoryDecoder::entry_of(const uint8_t* raw) {
  uint8_t name[11];
  std::copy(raw, raw + 11, name);
  if (name[0] == kStandsForE5) name[0] = kDeleted;
  FatEntry entry;
  const std::string base = trimmed(name, 8);
  const std::string extension = trimmed(name + 8, 3);
  entry.name = extension.empty() ? base : base + '.' + extension;
  entry.attribute = raw[11];
  entry.size = little_32(raw + 28);
  entry.first_cluster = little_16(raw + 26) | (fat32_ ? little_16(raw + 20) << 16 : 0);
  const bool whole_long_name = gathering_ && awaited_ == 0 &&
                               short_name_checksum(raw) == checksum_ &&
                               !(entry.attribute & kVolumeLabel);
  gathering_ = false;
  if (whole_long_name) entry.long_name = utf8_of_units(units_, parts_ * kUnitsPerPart);
  if (entry.long_name.empty()) {
    const uint8_t case_bits = entry.attribute & kVolumeLabel ? 0 : raw[12];
    const std::string shown_base = case_bits & kLowerCaseBase ? lowered(base) : base;
    const std::string shown_extension =
        case_bits & kLowerCaseExtension ? lowered(extension) : extension;
    entry.long_name =
        cp437_to_utf8(extension.empty() ? shown_base : shown_base + '.' + shown_extension);
  }
  return entry;
}

bool DirectoryDecoder::decode(const uint8_t* bytes, std::size_t size,
                              std::vector<FatEntry>& entries) {
  for (std::size_t at = 0; at + 32 <= size; at += 32) {
    const uint8_t* raw = bytes + at;
    if (raw[0] == kEndMark) return true;
    if (raw[0] == kDeleted) {
      gathering_ = false;
    } else if ((raw[11] & 0x3F) == kLongNamePart) {
      take_long_name_part(raw);
    } else {
      entries.push_back(entry_of(raw));
    }
  }
  return false;
}

}  // namespace pwk
