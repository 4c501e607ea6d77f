// The forwarding calls to the installed DOS services, and the pure split_path.
#include "platform/dos.h"

namespace pwk {
namespace {
// Gives the program plain functions for its DOS services, most of which pass their arguments to
// the one object that install_dos last set. That object must be installed before the first
// forwarded call, as the pointer is used without a check. It is not owned here, so it has to
// outlive those calls. Continuing a search, ending the program and splitting a path do not go
// through it.
DosServices* dos_services = nullptr;
}

void install_dos(DosServices* dos) {
  dos_services = dos;
}
DosServices* installed_dos() {
  return dos_services;
}

uint8_t get_dos_version() {
  return dos_services->get_dos_version();
}
bool get_ctrl_break() {
  return dos_services->get_ctrl_break();
}
void set_ctrl_break(bool on) {
  dos_services->set_ctrl_break(on);
}
std::string get_current_dir() {
  return dos_services->get_current_dir();
}
void change_dir(std::string_view path) {
  dos_services->change_dir(path);
}
bool set_dir_on_drive(std::string_view path) {
  return dos_services->set_dir_on_drive(path);
}
uint16_t get_extended_error() {
  return dos_services->get_extended_error();
}
uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry) {
  return dos_services->find_first(path, attributes, entry);
}
uint16_t find_next(FoundEntry& entry) {
  // The search travels inside the entry, so the caller passes the same entry back each time. An
  // entry without a search gives 18.
  return entry.search ? entry.search->next(entry) : 18;
}
int64_t disk_free(uint8_t drive) {
  return dos_services->disk_free(drive);
}
int64_t disk_size(uint8_t drive) {
  return dos_services->disk_size(drive);
}
int open_for_reading(std::string_view name, uint8_t mode) {
  return dos_services->open_for_reading(name, mode);
}
uint32_t read_block(int handle, uint8_t* destination, uint32_t count) {
  return dos_services->read_block(handle, destination, count);
}
void close_file(int handle) {
  dos_services->close_file(handle);
}
uint16_t file_status() {
  return dos_services->file_status();
}
std::string get_env(std::string_view name) {
  return dos_services->get_env(name);
}
int param_count() {
  return dos_services->param_count();
}
std::string param_text(int n) {
  return dos_services->param_text(n);
}
std::string host_path(std::string_view dos_path) {
  return dos_services->host_path(dos_path);
}
void end_program(int code) {
  // Control leaves by exception, so nothing after the call runs, and a catch-all handler on the
  // way would stop the ending.
  throw ProgramEnd{code};
}

SplitPath split_path(std::string_view path) {
  SplitPath parts;
  std::size_t dir_end = path.find_last_of("\\:");
  // The separator stays with the directory: "C:README.TXT" splits at 2, into "C:" and the rest.
  // Without one the directory is empty.
  std::size_t name_start = dir_end == std::string_view::npos ? 0 : dir_end + 1;
  parts.dir = std::string(path.substr(0, name_start).substr(0, 67));
  std::string_view rest = path.substr(name_start);
  // The first dot divides name and extension, and the extension keeps it: "ARCHIVE.TAR.GZ" gives
  // "ARCHIVE" and ".TAR", cut to four characters.
  std::size_t dot = rest.find('.');
  parts.name = std::string(rest.substr(0, dot).substr(0, 8));
  if (dot != std::string_view::npos) parts.ext = std::string(rest.substr(dot).substr(0, 4));
  return parts;
}

}  // namespace pwk
