// A record of a folder tree as it stands, to prove that a run left it untouched: every entry's
// type, permissions, size, contents, link target and modification and change times.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pwk {

struct EntryState {
  uint32_t mode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
  uint64_t inode = 0;
  std::string contents;  // a regular file's bytes (only the first MiB), a link's target

  bool operator==(const EntryState&) const = default;
};

// Entries by their path below the root ("" is the root itself). Links are not followed, and
// other file systems mounted inside the tree are recorded but not entered.
using TreeSnapshot = std::map<std::string, EntryState>;

TreeSnapshot snapshot_tree(const std::string& root);
// The paths that differ between two snapshots, one a line; empty when they are the same.
std::string tree_differences(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace pwk
