// What a drive letter of the host stands for: a volume, such as a host folder, behind one small
// interface. The DOS services keep the drives' current directories and the open files; a volume
// finds its directories, lists them through the directory search (its entries' DOS names,
// attributes and sizes, their files opened, queued for reading threads and named by host
// paths), and gives its disk figures and, when it cannot be read, the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"

namespace pwk {

// A file of a volume opened through the DOS file services (open_for_reading), read and closed
// through them by its handle.
class VolumeFile {
 public:
  virtual ~VolumeFile() = default;
  // As read_block: until `count` bytes are there or the file ends; 0, with `error`, on failure.
  virtual uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) = 0;
  // 0, or the DOS error of closing it.
  virtual uint16_t close() = 0;
};

class Volume {
 public:
  virtual ~Volume() = default;
  // Whether it can be read: a drive that cannot is not ready.
  virtual bool ready() = 0;
  // Why it cannot be reached or read, as a sentence for the user that names what drive `letter`
  // stands for; empty when it can.
  virtual std::string fault(char letter) = 0;
  // Finds the directory `names` (from the root, as typed): the names become the volume's own.
  // 0, or the DOS error.
  virtual uint16_t find_directory(DirNames& names) = 0;
  // Starts the directory search of the directory `names` (as typed, which become the volume's
  // own) for the entries that fit `pattern` and the attribute mask `attributes`: the first goes
  // to `entry`, whose search delivers the others, and `keep_listing` is asked between two reads
  // of a directory's entries. 0, or the DOS error.
  virtual uint16_t find_first(DirNames& names, std::string_view pattern, uint8_t attributes,
                              FoundEntry& entry, const ListingCheck& keep_listing) = 0;
  // Bytes free and in all, -1 when they cannot be had.
  virtual int64_t disk_free() = 0;
  virtual int64_t disk_size() = 0;
  // What it holds, a line for each thing, for the host's list of drives: a folder, or the kind
  // of disk image, its partitions and the volume searched, with the figures of what is searched
  // or, the last line, why it cannot be.
  virtual std::vector<std::string> report() = 0;
};

}  // namespace pwk
