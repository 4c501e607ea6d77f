// What a volume holds when it holds no FAT file system, where its own bytes tell it: the file
// systems whose magic numbers name them, for the reason a partition or an image is refused.
#pragma once

#include <string>

#include "platform/dos/disk/block_source.h"

namespace pwk {

// The file system other than FAT that `volume` holds by its magic number: "ext2", "ext3",
// "ext4", "exFAT" or "NTFS"; empty when its bytes name none of them or cannot be read.
std::string other_file_system(const BlockSource& volume);

}  // namespace pwk
