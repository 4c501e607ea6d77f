// A host folder as a drive's volume: its directories found beneath it by the names typed (each
// as written, or else regardless of case), searched through the host search, and the disk
// figures of the file system it is on.
#pragma once

#include <memory>
#include <string>

#include "platform/dos/folder/host_search.h"
#include "platform/dos/volume/volume.h"

namespace pwk {

// The folder `path` (absolute and normal), searched with what `folders` holds for every folder.
// Nothing is opened before it is first asked for.
std::unique_ptr<Volume> folder_volume(std::string path, std::shared_ptr<FolderContext> folders);

}  // namespace pwk
