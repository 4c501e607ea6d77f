// The disk image a drive mapping names, "FILE" or "FILE@N": the image file, and the partition
// its "@N" numbers, read once for choosing the volume and for opening the image.
#pragma once

#include <string>

namespace pwk {

struct ImageMapping {
  std::string file;   // empty when the mapping names no image
  int partition = 0;  // 0: none named
  std::string fault;  // what is wrong with the text after the "@", when something is
};

// The image that `mapping` names: the mapping itself when it is a regular file; when nothing
// has the mapping's name but the part before its last "@" is a regular file, that file and
// partition N of "@N", numbered as fdisk numbers them (1 to kLastPartitionNumber), or in
// `fault` what is wrong with the text after the "@" (as "it has no partition 0: partitions are
// numbered from 1"). No file otherwise.
ImageMapping image_mapping(const std::string& mapping);

}  // namespace pwk
