// The file-name mask: expanding the user's mask once per run, and testing each found name.
#include "search/mask.h"

#include <cstddef>

#include "base/letters.h"

namespace pwk {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The name part and extension a name is matched by, raised, without their dot.
struct NameParts {
  BoundedString<8> name;
  BoundedString<3> ext;
};

// True when `name` is a valid 8.3 name: 1 to 8 characters other than a dot, then optionally
// one dot and 1 to 3 more. `dot` receives the dot's index, or kNone.
bool is_short_name(std::string_view name, std::size_t& dot) {
  dot = name.find('.');
  std::size_t base_len = dot == kNone ? name.size() : dot;
  if (base_len < 1 || base_len > 8) return false;
  if (dot == kNone) return true;
  std::size_t ext_len = name.size() - dot - 1;
  return ext_len >= 1 && ext_len <= 3 && name.find('.', dot + 1) == kNone;
}

// A long or odd name stands for its 8.3 key: the extension is the text after the last dot
// (none when that dot opens the name), the name part is the rest without dots and blanks.
NameParts key_parts(std::string_view name) {
  NameParts parts;
  std::size_t last = name.rfind('.');
  std::string_view base = name;
  if (last != kNone && last != 0) {
    base = name.substr(0, last);
    for (char c : name.substr(last + 1)) parts.ext.append(raise_letter(c));
  }
  for (char c : base) {
    if (c != '.' && c != ' ') parts.name.append(raise_letter(c));
  }
  return parts;
}

NameParts name_parts(std::string_view name) {
  std::size_t dot;
  if (!is_short_name(name, dot)) return key_parts(name);
  NameParts parts;
  for (char c : name.substr(0, dot)) parts.name.append(raise_letter(c));
  if (dot != kNone) {
    for (char c : name.substr(dot + 1)) parts.ext.append(raise_letter(c));
  }
  return parts;
}

// "?" stands for any character and for a missing one; the part may not outrun the pattern.
bool part_matches(std::string_view pattern, std::string_view part) {
  if (part.size() > pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '?') continue;
    if (i >= part.size() || part[i] != pattern[i]) return false;
  }
  return true;
}

// True when `mask` occurs in `name` with its first dot taken out, a to z raised.
bool holds_fragment(std::string_view name, std::string_view mask) {
  std::size_t dot = name.find('.');
  std::size_t length = dot == kNone ? name.size() : name.size() - 1;
  auto at = [&](std::size_t i) { return raise_letter(name[dot == kNone || i < dot ? i : i + 1]); };
  for (std::size_t start = 0; start + mask.size() <= length; ++start) {
    std::size_t i = 0;
    while (i < mask.size() && at(start + i) == mask[i]) ++i;
    if (i == mask.size()) return true;
  }
  return false;
}

std::size_t first_of(const BoundedString<12>& text, char c) {
  return text.view().find(c);
}

}  // namespace

void compile_mask(FileMask& mask) {
  BoundedString<12>& file_mask = mask.file_mask;
  mask.substring_mode = false;
  if (file_mask.view().find_first_of(".*?") == kNone) {
    mask.substring_mode = true;
    return;
  }
  std::size_t star = first_of(file_mask, '*');
  std::size_t dot = first_of(file_mask, '.');
  if (star != kNone && dot == kNone) {
    file_mask[star] = '?';
    while (file_mask.size() < 8) file_mask.append('?');
  } else {
    if (star != kNone && star < dot) {
      BoundedString<12> rebuilt(file_mask.view().substr(0, star));
      while (rebuilt.size() < 8) rebuilt.append('?');
      rebuilt.append(file_mask.view().substr(dot));
      file_mask = rebuilt;
      dot = first_of(file_mask, '.');
      star = first_of(file_mask, '*');
    }
    if (star != kNone) {
      file_mask[star] = '?';
      while (file_mask.size() < dot + 4 && file_mask.size() < file_mask.capacity) {
        file_mask.append('?');
      }
    }
  }
  dot = first_of(file_mask, '.');
  if (dot == kNone) {
    mask.name_pattern = file_mask.view();
    mask.ext_pattern.clear();
  } else {
    mask.name_pattern = file_mask.view().substr(0, dot);
    mask.ext_pattern = file_mask.view().substr(dot + 1);
  }
}

bool name_matches(const FileMask& mask, std::string_view name) {
  if (mask.substring_mode) return holds_fragment(name, mask.file_mask);
  NameParts parts = name_parts(name);
  return part_matches(mask.name_pattern, parts.name) && part_matches(mask.ext_pattern, parts.ext);
}

BoundedString<4> name_extension(std::string_view name) {
  NameParts parts = name_parts(name);
  BoundedString<4> extension;
  if (!parts.ext.empty()) {
    extension.append('.');
    extension.append(parts.ext);
  }
  return extension;
}

}  // namespace pwk
