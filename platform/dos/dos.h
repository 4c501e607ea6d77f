// The DOS services the system uses, in four small groups: drives and directories, the directory
// search, files, and the process with its flags. Every call forwards to the one installed
// implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_constants.h"
#include "platform/shared/program_end.h"  // end_program, shared with the console

namespace pwk {

struct FoundEntry;

// The question a directory search asks between two reads of one directory's entries, so that a
// long or slow listing need not be waited for to its end: once it answers false, no more is
// read, and the search of that directory delivers nothing and fails with "no more files". It may
// draw, wait for keys or end the program. Without one (empty) every listing reads to its end.
using ListingCheck = std::function<bool()>;

// A file found by the directory search, handed on to be read by a thread of its own: opened,
// read and closed there, every failure told by the DOS code of its call and never through
// file_status or get_extended_error, so that the threads that read share nothing. Its status,
// open, reads and close allocate no memory.
class QueuedFile {
 public:
  virtual ~QueuedFile() = default;
  // Fetches the file's status as it is now (a link not followed): its read-only and archive
  // bits, or the system bit when it is no regular file any more, and its size. 0, or the DOS
  // error: 2 when the file is gone, 4 when its folder cannot be opened for want of descriptors,
  // and kErrorNoLongerListed when its folder is no longer where the walk found it.
  virtual uint16_t status(uint8_t& attribute, int64_t& size) = 0;
  // Opens the file for reading, when the status found it a regular file: 0, or the DOS error
  // code.
  virtual uint16_t open() = 0;
  // As read_block: until `count` bytes are there or the file ends; 0, with `error`, on failure.
  virtual uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) = 0;
  // The first block as read_block reads it, but only as far as the host has it in memory: where
  // reading on would wait for a disk, it stops there, `in_memory` false, and read_block reads the
  // rest. A host that cannot tell reads the whole block.
  virtual uint32_t read_first_block_in_memory(uint8_t* destination, uint32_t count, uint16_t& error,
                                              bool& in_memory) {
    in_memory = true;
    return read_block(destination, count, error);
  }
  // Has the host start reading the file's first blocks from its disk, not waiting for them, so
  // that their reads are in flight at once with the reads of other files.
  virtual void read_soon() {}
  virtual void close() = 0;
  virtual std::string host_path() const = 0;
  // Whether its read-only bit is its medium's, not its own: a CD's files all have the bit.
  virtual bool medium_read_only() const { return false; }
};

// What a reading thread does with each file of a QueuedDirectory it is handed.
class QueuedFileReader {
 public:
  virtual void read(QueuedFile& file) = 0;

 protected:
  ~QueuedFileReader() = default;
};

// A directory whose files are handed on to reading threads by their names, in runs of files of
// this one directory: a thread reaches the directory once for a run rather than once a file, and
// each file of it by its name. Nothing is made on the heap for a file.
class QueuedDirectory {
 public:
  virtual ~QueuedDirectory() = default;
  // Hands the file `name` of this directory, reached from the calling thread, to `reader`; the
  // QueuedFile lives only during the call. Allocates no memory.
  virtual void read_file(std::string_view name, QueuedFileReader& reader) const = 0;
  virtual std::string host_path(std::string_view name) const = 0;
};

// Directories listed ahead of the walk by reading threads, the ones the walk will enter next,
// depth first: the walk takes such a listing in place of its own only when it is of the
// directory the walk has open there.
class ListingAhead {
 public:
  virtual ~ListingAhead() = default;
  // Lists the next directory waiting, in the calling reading thread, reading its entries into
  // `room` of `size` bytes; false when none waits or no more listings may be held.
  virtual bool list_next(char* room, std::size_t size) = 0;
};

// The state of one directory search, owned by its FoundEntry; each implementation has its own.
// It knows the entry it delivered last, the current entry, and hands it on: its status, the
// search of it when it is a directory, its opening when it is a file, and its host path.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // Moves `entry` to the next entry: 0, or the DOS error code when there is none left.
  virtual uint16_t next(FoundEntry& entry) = 0;
  // Those of `bits` that the current entry's attribute holds. Asking only for the directory,
  // hidden and system bits never needs more than the directory listing itself.
  virtual uint8_t attribute(uint8_t bits) = 0;
  // Whether the read-only bit of the entries it delivers is their medium's, not each file's
  // own: every file of a CD has it, as a DOS CD-ROM driver showed them.
  virtual bool medium_read_only() { return false; }
  virtual int64_t size() = 0;
  // When the current entry is a file whose status (its read-only bit and size) cannot be had,
  // the DOS error of that, as its open would give it; else 0.
  virtual uint16_t status_error() = 0;
  // Starts the search of the current entry, a directory, with the attribute mask `attributes`,
  // asking `keep_listing` between two reads of its entries: its first entry goes to `into`. 0,
  // or the DOS error code.
  virtual uint16_t search_within(uint8_t attributes, FoundEntry& into,
                                 const ListingCheck& keep_listing) = 0;
  // Opens the current entry, a regular file, for reading: a handle, or -1 (file_status and
  // get_extended_error then tell why).
  virtual int open_for_reading() = 0;
  // The host's own path of the current entry, into `path`.
  virtual void host_path(std::string& path) = 0;
  // The current entry, a regular file, handed on to be read elsewhere; null when this search
  // cannot hand it on (it is then read through open_for_reading).
  virtual std::unique_ptr<QueuedFile> queue_for_reading() = 0;
  // The directory of this search handed on, the same for each of its files, whose files then
  // go to reading threads by name; null where this search cannot (its files are then queued one
  // by one through queue_for_reading).
  virtual std::shared_ptr<const QueuedDirectory> queued_directory() { return nullptr; }
  // Has the directories below this search's listed ahead from now on, by reading threads that
  // call the result; null where this search cannot.
  virtual std::shared_ptr<ListingAhead> list_ahead() { return nullptr; }
};

// One entry delivered by find_first or find_next, with the search state the next find_next
// continues from. Searches on different records run interleaved without disturbing each other.
struct FoundEntry {
  std::unique_ptr<DirectorySearch> search;
  std::string name;  // as the host names it

  uint8_t attribute(uint8_t bits) const { return search->attribute(bits); }
  bool medium_read_only() const { return search->medium_read_only(); }
  int64_t size() const { return search->size(); }
  uint16_t status_error() const { return search->status_error(); }
};

// What a drive letter stands for, for the host's list of drives, in the host's own terms: a line
// that names the folder or the image file the letter is set to, then what it holds, a line for
// each thing (for an image its kind, its partitions and the volume searched, with its figures),
// and why it cannot be read where it cannot. No lines for a letter set to nothing.
struct DriveReport {
  std::vector<std::string> lines;
  bool ready = false;
};

// Drives and directories: the current drive and directory of each drive, and disk figures.
class DriveServices {
 public:
  virtual ~DriveServices() = default;
  virtual std::string get_current_dir() = 0;
  virtual void change_dir(std::string_view path) = 0;
  virtual bool set_dir_on_drive(std::string_view path) = 0;
  virtual int64_t disk_free(uint8_t drive) = 0;
  virtual int64_t disk_size(uint8_t drive) = 0;
  // Why the drive named by `letter` cannot be reached or read, as a sentence in the host's own
  // terms (the setting that maps it, the folder it stands for); empty when nothing is wrong.
  virtual std::string drive_fault(char letter) = 0;
  // The settings that look like a drive's mapping but name no drive, which were ignored.
  virtual std::vector<std::string> ignored_drive_settings() = 0;
  // What the drive `letter` (A to Z) stands for.
  virtual DriveReport drive_report(char letter) = 0;
};

// The directory search: a search path's first entry. The next ones, and the searches further
// down, come from the entry's own search.
class DirectorySearchServices {
 public:
  virtual ~DirectorySearchServices() = default;
  // `keep_listing` is asked between two reads of the directory's entries.
  virtual uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry,
                              const ListingCheck& keep_listing = {}) = 0;
  // From now on, a disk image met among a folder's files is a system file, and each of its
  // volumes a folder of the same place (its name, or its name and "@N" for partition N).
  virtual void search_images_as_folders() = 0;
};

// Files opened through the directory search: blocks read, closing, and the status of the last
// failed open, read or close.
class FileServices {
 public:
  virtual ~FileServices() = default;
  // Reads until `count` bytes are there or the file ends; the count read.
  virtual uint32_t read_block(int handle, uint8_t* destination, uint32_t count) = 0;
  virtual void close_file(int handle) = 0;
  virtual uint16_t file_status() = 0;
};

// The process: the Ctrl-Break flag, the environment and the command line, and the processors
// and threads it reads files with.
class ProcessServices {
 public:
  virtual ~ProcessServices() = default;
  // How many processors the process may run on.
  virtual int available_processors() = 0;
  // How many reading threads the descriptors and the memory the process may still take leave
  // room for, beside what the walk needs; 0 for none.
  virtual int reading_thread_room() = 0;
  // Prepares the calling thread, a reading thread, to open files on its own, without taking
  // memory.
  virtual void start_reading_thread() = 0;
  virtual bool get_ctrl_break() = 0;
  virtual void set_ctrl_break(bool on) = 0;
  virtual std::string get_env(std::string_view name) = 0;
  virtual int param_count() = 0;
  virtual std::string param_text(int n) = 0;  // 1-based
};

class DosServices : public DriveServices,
                    public DirectorySearchServices,
                    public FileServices,
                    public ProcessServices {
 public:
  // The extended error code of the last failed call, of whichever group.
  virtual uint16_t get_extended_error() = 0;
};

// Installs `dos` (not owned).
void install_dos(DosServices* dos);

std::string get_current_dir();
void change_dir(std::string_view path);
bool set_dir_on_drive(std::string_view path);
int64_t disk_free(uint8_t drive);
int64_t disk_size(uint8_t drive);
std::string drive_fault(char letter);
std::vector<std::string> ignored_drive_settings();
DriveReport drive_report(char letter);

uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry,
                    const ListingCheck& keep_listing = {});
// The first entry of the directory that `directory` found last.
uint16_t find_first_within(const FoundEntry& directory, uint8_t attributes, FoundEntry& entry,
                           const ListingCheck& keep_listing = {});
uint16_t find_next(FoundEntry& entry);
void search_images_as_folders();

int open_for_reading(const FoundEntry& entry);
std::unique_ptr<QueuedFile> queue_for_reading(const FoundEntry& entry);
std::shared_ptr<const QueuedDirectory> queued_directory(const FoundEntry& entry);
std::shared_ptr<ListingAhead> list_ahead(const FoundEntry& entry);
uint32_t read_block(int handle, uint8_t* destination, uint32_t count);
void close_file(int handle);
uint16_t file_status();
std::string host_path(const FoundEntry& entry);
// The same into `path`, whose room is used again.
void assign_host_path(const FoundEntry& entry, std::string& path);

bool get_ctrl_break();
void set_ctrl_break(bool on);
std::string get_env(std::string_view name);
int param_count();
std::string param_text(int n);
int available_processors();
int reading_thread_room();
void start_reading_thread();

uint16_t get_extended_error();

}  // namespace pwk
