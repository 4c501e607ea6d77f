// Test help for the disk image reader: images made by the tools users make them with
// (mkfs.fat, mtools' mmd, mcopy, mattrib and mlabel, sfdisk), run in a scratch folder, and a
// whole image read back through the reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/disk/fat/fat_image.h"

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
  const std::filesystem::path& path() const { return path_; }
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

// One entry of an image as the reader gives it, depth first from the root: its path of long
// names ("/" the root, "/Sub Dir/x y.txt"), its entry, and for a file its contents (when they
// were asked for), and the error met entering and listing a directory or reading a file; an
// error of the root's own listing stands first, as an item "/".
struct ImageItem {
  std::string path;
  FatEntry entry;
  FatError error = FatError::kNone;
  std::string contents;
};

// Every directory and file of `image`; "." and ".." and the volume label are left out, and
// the entries of a directory that cannot be read stand as far as it was listed.
std::vector<ImageItem> read_whole_image(const FatImage& image, bool with_contents);

// The contents of `entry` read to its end in blocks of `block` bytes; `error` what stopped it.
std::string read_file(const FatImage& image, const FatEntry& entry, FatError& error,
                      uint32_t block = 32768);

}  // namespace pwk
