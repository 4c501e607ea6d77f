// A drive mapping's image file and partition number.
#include "platform/dos/disk/image_mapping.h"

#include <sys/stat.h>

#include <string_view>

#include "platform/dos/disk/partition_table.h"

namespace pwk {
namespace {

// Splits a mapping into an image path and a partition number, asking the file system before the
// text: a name that exists is taken whole, and one that does not is cut at its last "@". The
// digits after the cut are then parsed, and a bad number leaves partition 0 with a reason while
// the file stays set.
bool is_regular_file(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The partition that `digits`, the text after a mapping's "@", numbers; 0, with the reason in
// `fault`, when it numbers none.
int partition_number(std::string_view digits, std::string& fault) {
  if (digits.empty()) {
    fault = "no partition number follows its \"@\"";
    return 0;
  }
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) {
    fault = "\"" + std::string(digits) + "\" after its \"@\" is not a partition number";
    return 0;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    fault = "it has no partition 0: partitions are numbered from 1";
    return 0;
  }
  const std::string_view significant = digits.substr(first);
  int number = 0;
  // Adds up at most four digits, so a long number cannot overflow an int: "0005" has lost its
  // zeros and gives 5, while "12345" stops at 1234 and is refused for its length.
  for (char c : significant.substr(0, 4)) number = number * 10 + (c - '0');
  if (significant.size() > 4 || number > kLastPartitionNumber) {
    fault = "it has no partition " + std::string(significant) + ": partitions are numbered up to " +
            std::to_string(kLastPartitionNumber);
    return 0;
  }
  return number;
}

}  // namespace

ImageMapping image_mapping(const std::string& mapping) {
  ImageMapping image;
  struct stat status;
  // An existing folder whose name holds an "@" ends here with no file and is not cut.
  if (stat(mapping.c_str(), &status) == 0) {
    if (S_ISREG(status.st_mode)) image.file = mapping;
    return image;
  }
  const std::size_t at = mapping.rfind('@');
  if (at == std::string::npos || !is_regular_file(mapping.substr(0, at))) return image;
  image.file = mapping.substr(0, at);
  image.partition = partition_number(std::string_view(mapping).substr(at + 1), image.fault);
  return image;
}

}  // namespace pwk
