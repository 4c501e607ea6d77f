// Test help for the readers of disk images: the tools users make images with (mkfs.fat,
// mtools' mmd, mcopy, mattrib and mlabel, sfdisk) run in a scratch folder, an image's bytes read
// and patched, its partition table read, and what the kernel's own FAT driver shows of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/disk/partition_table.h"

namespace pwk {

// Where the program `name` is, in PATH or the folders of system tools; empty when it is not.
std::string find_tool(std::string_view name);

// The tools the image tests need that are not installed, separated by blanks; empty when all
// are there.
std::string missing_image_tools();

struct ToolOutcome {
  int exit_code = -1;
  std::string out, err;
};

// Runs the tool `argv[0]` (found in PATH or the folders of system tools) with the other
// arguments and `input` on its standard input, mtools set to code page 437 for short names and
// UTF-8 for the terminal.
ToolOutcome run_tool(const std::vector<std::string>& argv, std::string_view input = {});
// As run_tool; throws std::runtime_error with the tool's own complaint when it fails.
std::string must_run(const std::vector<std::string>& argv, std::string_view input = {});

// A folder of its own under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& folder() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Writes `contents` to the file `name` here and gives its path.
  std::string file(std::string_view name, std::string_view contents) const;

 private:
  std::filesystem::path path_;
};

// Copies everything in the host folder `host` into the root of the image file `image`, with
// mcopy.
void copy_into_image(const std::filesystem::path& host, const std::string& image);

// Bytes of a file, and a file's bytes put back.
std::string file_bytes(const std::string& path);
void put_bytes(const std::string& path, uint64_t offset, std::string_view bytes);

// The partitions of the disk image `path`, as read_partition_table reads them from its first
// sector; false, with the reason in `reason`, when it has none.
bool partition_table_of(const std::string& path, std::vector<Partition>& partitions,
                        std::string& reason);

// Each path of an image below its root ("/" and the long names), with the file's bytes; none
// for a directory.
using ImageView = std::map<std::string, std::optional<std::string>>;

// What the kernel's own FAT driver shows of `image`, mounted read-only with the vfat driver
// under `scratch`, by the same code pages as the reader. None, with the reason in `why_not`,
// where this machine does not let a test mount an image (as root, with a loop device and a
// kernel with vfat).
std::optional<ImageView> kernel_view(const std::string& image, const ScratchFolder& scratch,
                                     std::string& why_not);

}  // namespace pwk
