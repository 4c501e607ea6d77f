// Joining host paths.
#include "platform/dos/folder/host_path.h"

namespace pwk {

// Joins names into host paths, adding a slash only where none stands yet, so a root "/" and "a"
// give "/a".
void append_name(std::string& path, std::string_view name) {
  if (name.empty()) return;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

std::string host_path_of(const HostDir& dir, std::vector<std::string_view>& names) {
  names.clear();
  std::size_t length = 0;
  // Collected from the directory upwards, hence joined in reverse below.
  for (const HostDir* at = &dir; at; at = at->parent.get()) {
    names.push_back(at->name);
    length += at->name.size() + 1;
  }
  std::string path;
  path.reserve(length);
  for (auto name = names.rbegin(); name != names.rend(); ++name) append_name(path, *name);
  return path;
}

}  // namespace pwk
