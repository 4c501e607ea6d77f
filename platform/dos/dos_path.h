// What every DosServices implementation shares: paths taken apart against the drives' current
// directories, the search pattern, the attribute-mask rule and the parameters of the command
// tail.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace pwk {

// A drive's current directory, or any directory: its names from the root down.
using DirNames = std::vector<std::string>;

// A path resolved to a drive (0 = A) and the names from that drive's root. "." is dropped and
// ".." removes the name before it but never climbs above the root. Both "\" and "/" separate.
struct DosPath {
  int drive = -1;
  DirNames names;
};

// Takes `path` apart; a path without a drive is on `current_drive`, and one that does not begin
// with a separator continues from that drive's current directory. False when the text before
// ":" is not one letter.
bool parse_dos_path(std::string_view path, int current_drive,
                    const std::array<DirNames, 26>& current_dirs, DosPath& out);

// Takes the next name off the front of `rest`, a path whose names the bytes of `separators`
// part, into `name`: false when no name is left. Empty names (separators side by side, or one
// at an end) are passed over; "." and ".." are names like any other.
bool take_path_name(std::string_view& rest, std::string_view& name, std::string_view separators);

// A search path split into its directory part and its last component, the pattern.
struct SearchPath {
  std::string_view dir, pattern;
};
SearchPath split_search_path(std::string_view path);

// True when `name` fits `pattern`, the last component of a search path: "*.*" fits every name
// (the walk lists every folder so); any other pattern is one name, which fits itself regardless
// of the case of a-z.
bool fits_pattern(std::string_view name, std::string_view pattern);

// True when the two names are the same regardless of the case of a-z.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// True when a search with `mask` delivers an entry with `attribute`: each of its hidden,
// system and directory bits must also be in the mask, and a volume label is delivered only to a
// search that asks for labels.
bool mask_delivers(uint8_t mask, uint8_t attribute);

// The names joined with "\", as in a DOS directory path without its drive and root.
std::string join_names(const DirNames& names);

// The parameters of a command tail: the runs of bytes above the blank; there is no quoting.
std::vector<std::string> split_parameters(std::string_view tail);

// The name of the environment entry `entry` ("NAME=value") when it begins as the variable of a
// drive does, with PWK_DRIVE_, but the rest of the name is not one letter from A to Z; empty for
// every other entry, those that map a drive included.
std::string_view misnamed_drive_variable(std::string_view entry);

}  // namespace pwk
