// A disk's file system as a drive over the disk reads it: its directories listed in the order
// their entries stand on disk, each entry with its DOS name, long name, attribute and size; a
// subdirectory entered; a file's bytes read; the disk figures. Every damage is told as the DOS
// error a drive gives for it, never a hang or a read outside the disk. Once it is open, all of
// it may be used from several threads at once. FAT and ISO 9660 are such file systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace pwk {

struct DiskEntry {
  // The DOS name: code page 437 bytes, as DOS lists it; "." and ".." as they are.
  std::string name;
  // The name in UTF-8 for the host's name of the file: the long name the disk keeps for it, or
  // else the DOS name as the host shows it.
  std::string long_name;
  uint8_t attribute = 0;
  uint64_t size = 0;
};

// A file of the disk being read, from its first byte on.
class DiskFile {
 public:
  virtual ~DiskFile() = default;
  // Reads until `count` bytes are there or the file ends, as a block read of DOS does: the count
  // read, 0 at the end. 0, with the DOS error in `error`, where the disk cannot give them.
  virtual uint32_t read(uint8_t* destination, uint32_t count, uint16_t& error) = 0;
};

// Room for one file being read, which its file system opens in it, so that opening a file takes
// no memory: a reading thread opens files whatever memory is left. It holds the file until
// another is opened in it, or it is cleared.
class DiskFileRoom {
 public:
  DiskFileRoom() = default;
  ~DiskFileRoom() { clear(); }
  DiskFileRoom(const DiskFileRoom&) = delete;
  DiskFileRoom& operator=(const DiskFileRoom&) = delete;

  // Makes the file `File` of `arguments` here, in place of the one held.
  template <typename File, typename... Arguments>
  File& hold(Arguments&&... arguments) {
    static_assert(sizeof(File) <= kBytes && alignof(File) <= alignof(std::max_align_t));
    clear();
    File* file = new (bytes_) File(std::forward<Arguments>(arguments)...);
    file_ = file;
    return *file;
  }
  // The file held; null for none.
  DiskFile* file() const { return file_; }
  void clear() {
    if (file_) std::exchange(file_, nullptr)->~DiskFile();
  }

 private:
  static constexpr std::size_t kBytes = 128;
  alignas(std::max_align_t) std::byte bytes_[kBytes];
  DiskFile* file_ = nullptr;
};

// A directory of the disk, listed: its entries in their order on disk, the volume label, "." and
// ".." among them wherever they stand. It keeps its file system's own knowledge of each entry,
// enough to enter a subdirectory or read a file, and keeps its file system open: a file opened
// from it lives no longer than it.
class DiskDirectory {
 public:
  virtual ~DiskDirectory() = default;
  virtual std::size_t size() const = 0;
  virtual const DiskEntry& entry(std::size_t index) const = 0;
  // 0, or the DOS error that stopped the listing: the entries before the damage are there, as
  // DOS delivered them before it failed.
  virtual uint16_t error() const = 0;
  // Whether its entries are read-only because the disk is, as every file of a CD is: their
  // read-only bit is then no file's own.
  virtual bool medium_read_only() const = 0;
  // The subdirectory of entry `index` (a directory, not "." or ".."), listed into `child`: 0,
  // or the DOS error that keeps it from being entered, as where it is a directory above it.
  virtual uint16_t enter(std::size_t index, std::unique_ptr<DiskDirectory>& child) const = 0;
  // Opens the file of entry `index` (a file), in `room`.
  virtual DiskFile& open(std::size_t index, DiskFileRoom& room) const = 0;
};

class DiskFileSystem {
 public:
  virtual ~DiskFileSystem() = default;
  // The root directory, listed: the start of a walk of the volume, in which a directory is
  // entered from one directory at most, and so listed once, however the disk is damaged.
  virtual std::unique_ptr<DiskDirectory> root() const = 0;
  // Bytes free and in all, -1 when they cannot be had.
  virtual int64_t disk_free() const = 0;
  virtual int64_t disk_size() const = 0;
  // What it is, for the list of drives: its kind and its volume label, as recorded (code page
  // 437 bytes), such as FAT16, label "DOS622".
  virtual std::string description() const = 0;
};

}  // namespace pwk
