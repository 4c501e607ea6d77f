// DOS path parsing, the search pattern, the attribute-mask rule and the command tail.
#include "platform/dos/dos_path.h"

#include <algorithm>

#include "base/letters.h"
#include "platform/dos/dos.h"

namespace pwk {
namespace {

// Takes text apart into views or names and decides which names and attributes a search lets
// through, with no access to a disk. parse_dos_path settles the drive and the starting directory,
// then draws one name at a time with take_path_name, which shortens the rest of the path as it
// goes. The functions keep no state between calls. The views returned point into the caller's
// text, which must outlive them.
constexpr std::string_view kDosSeparators = "\\/";

}  // namespace

bool parse_dos_path(std::string_view path, int current_drive,
                    const std::array<DirNames, 26>& current_dirs, DosPath& out) {
  out.drive = current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = raise_letter(path[0]);
    if (letter < 'A' || letter > 'Z') return false;
    out.drive = letter - 'A';
    path.remove_prefix(2);
  }
  // Refuses a colon that no letter precedes, as in ":\X", and a second one, as in "C::X". The
  // range check also guards the index into `current_dirs` below. On a refusal `out.drive` may
  // already have changed.
  if (out.drive < 0 || out.drive >= 26 || (!path.empty() && path[0] == ':')) return false;
  if (!path.empty() && kDosSeparators.find(path[0]) != std::string_view::npos) {
    out.names.clear();
  } else {
    out.names = current_dirs[out.drive];
  }
  std::string_view name;
  while (take_path_name(path, name, kDosSeparators)) {
    if (name == ".") continue;
    if (name == "..") {
      // At the root there is nothing to remove and the name is ignored: from \WORK\SUB,
      // "..\..\..\UP" empties the list after two steps, passes over the third and ends as \UP.
      if (!out.names.empty()) out.names.pop_back();
      continue;
    }
    out.names.emplace_back(name);
  }
  return true;
}

bool take_path_name(std::string_view& rest, std::string_view& name, std::string_view separators) {
  const std::size_t start = rest.find_first_not_of(separators);
  if (start == std::string_view::npos) {
    rest = {};
    return false;
  }
  rest.remove_prefix(start);
  // find_first_of gives npos when the last name runs to the end; the minimum turns that into the
  // length left.
  const std::size_t end = std::min(rest.find_first_of(separators), rest.size());
  name = rest.substr(0, end);
  rest.remove_prefix(end);
  return true;
}

SearchPath split_search_path(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  // Without a separator the colon of a drive ends the directory part: "C:*.TXT" cuts at 1 and
  // gives "C:" and "*.TXT". With neither, the directory part is empty and the whole text is the
  // pattern.
  if (cut == std::string_view::npos)
    cut = path.size() >= 2 && path[1] == ':' ? 1 : std::string_view::npos;
  std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
  return {path.substr(0, start), path.substr(start)};
}

bool fits_pattern(std::string_view name, std::string_view pattern) {
  return pattern == "*.*" || same_name_ignoring_case(name, pattern);
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (raise_letter(a[i]) != raise_letter(b[i])) return false;
  }
  return true;
}

bool mask_delivers(uint8_t mask, uint8_t attribute) {
  if ((attribute & kVolumeLabel) && !(mask & kVolumeLabel)) return false;
  // Keeps the three bits that need asking for and removes those the mask has. For mask 0x32 and
  // attribute 0x14 this leaves 0x04, so a system directory is refused. Read-only and archive never
  // count.
  return (attribute & (kHidden | kSystem | kDirectory) & ~mask) == 0;
}

std::string join_names(const DirNames& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += '\\';
    text += name;
  }
  return text;
}

std::string_view misnamed_drive_variable(std::string_view entry) {
  constexpr std::string_view kPrefix = "PWK_DRIVE_";
  // An entry without "=" is taken whole as a name, since substr accepts the npos that find
  // returns.
  const std::string_view name = entry.substr(0, entry.find('='));
  if (!name.starts_with(kPrefix)) return {};
  const std::string_view rest = name.substr(kPrefix.size());
  return rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z' ? std::string_view() : name;
}

std::vector<std::string> split_parameters(std::string_view tail) {
  std::vector<std::string> parameters;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 0x20) ++i;
    const std::size_t start = i;
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) > 0x20) ++i;
    // Blanks at the end of the tail leave an empty run, which must not become a parameter.
    if (i > start) parameters.emplace_back(tail.substr(start, i - start));
  }
  return parameters;
}

}  // namespace pwk
