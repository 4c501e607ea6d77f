// Test help for the CD image reader: block sources over a file and over bytes in memory, and a
// whole image read back through the reader.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/iso9660/iso_image.h"

namespace pwk {

// The bytes of a file read with pread; it is closed with the source.
class FileBlockSource : public BlockSource {
 public:
  // Opens `path` for reading; throws std::runtime_error when it cannot.
  explicit FileBlockSource(const std::string& path);
  ~FileBlockSource() override;
  FileBlockSource(const FileBlockSource&) = delete;
  FileBlockSource& operator=(const FileBlockSource&) = delete;
  uint64_t size() const override { return size_; }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const override;

 private:
  int fd_;
  uint64_t size_;
};

// Bytes held in memory.
class BytesBlockSource : public BlockSource {
 public:
  explicit BytesBlockSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) const override;

 private:
  std::vector<uint8_t> bytes_;
};

// An error as the tests print it: its description.
void PrintTo(IsoError error, std::ostream* out);

// The image in the file `path`; null, with the reason in `reason`, when it holds none.
std::unique_ptr<IsoImage> open_iso_file(const std::string& path, std::string& reason);

// One entry of an image as the reader gives it, depth first from the root: its path of long
// names ("/Sub Dir/x y.txt") and of DOS names ("\SUB_DIR\X_Y.TXT"), its entry, and for a file
// its contents (when they were asked for), and the error met entering and listing a directory
// or reading a file; an error of the root's own listing stands first, as an item "/".
struct IsoItem {
  std::string path;
  std::string dos_path;
  IsoEntry entry;
  IsoError error = IsoError::kNone;
  std::string contents;
};

// Every directory and file of `image` but "." and ".."; the entries of a directory that cannot
// be read stand as far as it was listed. Files are read in blocks of `block` bytes.
std::vector<IsoItem> read_whole_iso(const IsoImage& image, bool with_contents,
                                    uint32_t block = 32768);

// The contents of `entry` read to its end in blocks of `block` bytes; `error` what stopped it.
std::string read_iso_file(const IsoImage& image, const IsoEntry& entry, IsoError& error,
                          uint32_t block = 32768);

}  // namespace pwk
