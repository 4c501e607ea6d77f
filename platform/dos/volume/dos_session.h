// What the DOS services keep for the whole run, whichever volume a call goes to: the error of the
// last failed call, the status of the file calls, and the files open through the file services,
// each under its handle. Every volume fails through it and opens its files under its handles.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dos/volume/volume.h"

namespace pwk {

class DosSession {
 public:
  // Notes `error` as the last failed call's, and gives it back.
  uint16_t fail(uint16_t error) {
    last_error_ = error;
    return error;
  }
  // Notes `error` as that of a failed open, read or close too; -1, the handle of no file.
  int fail_file(uint16_t error) {
    file_status_ = fail(error);
    return -1;
  }
  uint16_t last_error() const { return last_error_; }

  // Gives `entry` the directory search `search` at its first entry, `search` having read its
  // directory with the outcome `read`: 0, or the DOS error of the reading or of the first
  // entry, noted as the last failed call's.
  uint16_t begin_search(std::unique_ptr<DirectorySearch> search, uint16_t read, FoundEntry& entry);
  // The status of the file calls since it was taken last.
  uint16_t take_file_status() { return std::exchange(file_status_, 0); }

  // Keeps `file` open under the lowest handle that is free, from 5 on as DOS gives them.
  int add_file(std::unique_ptr<VolumeFile> file);
  // The file open under `handle`; null for none.
  VolumeFile* file(int handle);
  // Lets the file open under `handle` go, closing it: 0, or the DOS error (kErrorInvalidHandle
  // when no file is open under it).
  uint16_t close_file(int handle);
  // Closes every file.
  void close_files() { files_.clear(); }

 private:
  struct OpenFile {
    int handle;
    std::unique_ptr<VolumeFile> file;
  };
  std::vector<OpenFile> files_;
  uint16_t last_error_ = 0;
  uint16_t file_status_ = 0;
};

}  // namespace pwk
