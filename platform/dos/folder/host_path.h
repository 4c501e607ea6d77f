// Host paths, "/"-separated, as plain output and the messages name files: joined a name at a
// time, and a search directory's from its drive's root down.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/folder/host_dir.h"

namespace pwk {

// Appends `name` to `path`, with a "/" between them unless `path` is empty or ends in one; an
// empty name appends nothing.
void append_name(std::string& path, std::string_view name);

// The host path of `dir`, from its drive's root (whose name is its host path) down. `names` is
// room for the names on the way, used again by every call.
std::string host_path_of(const HostDir& dir, std::vector<std::string_view>& names);

}  // namespace pwk
