// The DOS services the system uses: drives and directories, the directory search, files,
// errors, the environment and the command line. Every call forwards to the one installed
// implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pwk {

// Thrown by end_program and caught where the program was started (main, or a test's run).
struct ProgramEnd {
  int code;
};

// Attribute bits of a directory entry.
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;

struct FoundEntry;

// The state of one directory search, owned by its FoundEntry; each implementation has its own.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // Moves `entry` to the next entry: 0, or the DOS error code when there is none left.
  virtual uint16_t next(FoundEntry& entry) = 0;
  // Those of `bits` that the current entry's attribute holds. Asking only for the directory,
  // hidden and system bits never needs more than the directory listing itself.
  virtual uint8_t attribute(const FoundEntry& entry, uint8_t bits) = 0;
  virtual int64_t size(const FoundEntry& entry) = 0;
};

// One entry delivered by find_first or find_next, with the search state the next find_next
// continues from. Searches on different records run interleaved without disturbing each other.
struct FoundEntry {
  std::unique_ptr<DirectorySearch> search;
  std::string name;  // as the host names it

  uint8_t attribute(uint8_t bits) const { return search->attribute(*this, bits); }
  int64_t size() const { return search->size(*this); }
};

class DosServices {
 public:
  virtual ~DosServices() = default;
  virtual uint8_t get_dos_version() = 0;
  virtual bool get_ctrl_break() = 0;
  virtual void set_ctrl_break(bool on) = 0;
  virtual std::string get_current_dir() = 0;
  virtual void change_dir(std::string_view path) = 0;
  virtual bool set_dir_on_drive(std::string_view path) = 0;
  virtual uint16_t get_extended_error() = 0;
  virtual uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry) = 0;
  virtual int64_t disk_free(uint8_t drive) = 0;
  virtual int64_t disk_size(uint8_t drive) = 0;
  // A handle, or -1 when the open failed (file_status then tells why).
  virtual int open_for_reading(std::string_view name, uint8_t mode) = 0;
  virtual uint32_t read_block(int handle, uint8_t* destination, uint32_t count) = 0;
  virtual void close_file(int handle) = 0;
  virtual uint16_t file_status() = 0;
  virtual std::string get_env(std::string_view name) = 0;
  virtual int param_count() = 0;
  virtual std::string param_text(int n) = 0;  // 1-based
  // The host's own path for a full DOS path such as C:\WORK\REPORT.TXT.
  virtual std::string host_path(std::string_view dos_path) = 0;
};

// Installs `dos` (not owned).
void install_dos(DosServices* dos);
DosServices* installed_dos();

uint8_t get_dos_version();
bool get_ctrl_break();
void set_ctrl_break(bool on);
std::string get_current_dir();
void change_dir(std::string_view path);
bool set_dir_on_drive(std::string_view path);
uint16_t get_extended_error();
uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry);
uint16_t find_next(FoundEntry& entry);
int64_t disk_free(uint8_t drive);
int64_t disk_size(uint8_t drive);
int open_for_reading(std::string_view name, uint8_t mode);
uint32_t read_block(int handle, uint8_t* destination, uint32_t count);
void close_file(int handle);
uint16_t file_status();
std::string get_env(std::string_view name);
int param_count();
std::string param_text(int n);
std::string host_path(std::string_view dos_path);
[[noreturn]] void end_program(int code);

// A name split as DOS splits it: the directory through the last "\" or ":" (at most 67),
// the name up to the first "." after it (at most 8), the extension with its dot (at most 4).
struct SplitPath {
  std::string dir, name, ext;
};
SplitPath split_path(std::string_view path);

}  // namespace pwk
