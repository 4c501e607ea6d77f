// The forwarding calls to the installed DOS services.
#include "platform/dos/dos.h"

namespace pwk {
namespace {
// Null until install_dos is called, and the forwarding calls use it without a test, so installing
// must come before any of them.
DosServices* dos_services = nullptr;
}  // namespace

// Only the pointer is kept, so `dos` must outlive every call made through it.
void install_dos(DosServices* dos) {
  dos_services = dos;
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
int64_t disk_free(uint8_t drive) {
  return dos_services->disk_free(drive);
}
int64_t disk_size(uint8_t drive) {
  return dos_services->disk_size(drive);
}
std::string drive_fault(char letter) {
  return dos_services->drive_fault(letter);
}
std::vector<std::string> ignored_drive_settings() {
  return dos_services->ignored_drive_settings();
}
DriveReport drive_report(char letter) {
  return dos_services->drive_report(letter);
}

uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry,
                    const ListingCheck& keep_listing) {
  return dos_services->find_first(path, attributes, entry, keep_listing);
}
// Goes to the directory's own search, not to the installed services. `entry` must be a different
// record from `directory`: the reset would otherwise discard the search about to be used, and the
// call would return kErrorPathNotFound.
uint16_t find_first_within(const FoundEntry& directory, uint8_t attributes, FoundEntry& entry,
                           const ListingCheck& keep_listing) {
  entry.search.reset();
  return directory.search ? directory.search->search_within(attributes, entry, keep_listing)
                          : kErrorPathNotFound;
}
// A record without a search counts as one that has run out, so a loop over it simply ends.
uint16_t find_next(FoundEntry& entry) {
  return entry.search ? entry.search->next(entry) : kErrorNoMoreFiles;
}
void search_images_as_folders() {
  dos_services->search_images_as_folders();
}

// Like the other calls below that go through `entry.search`, this needs a record that holds a
// search. They act on the entry delivered last, so call them before find_next moves on.
int open_for_reading(const FoundEntry& entry) {
  return entry.search->open_for_reading();
}
// The handle was opened by a search but is read and closed through the installed services, so both
// must understand the same handles.
uint32_t read_block(int handle, uint8_t* destination, uint32_t count) {
  return dos_services->read_block(handle, destination, count);
}
void close_file(int handle) {
  dos_services->close_file(handle);
}
uint16_t file_status() {
  return dos_services->file_status();
}
std::unique_ptr<QueuedFile> queue_for_reading(const FoundEntry& entry) {
  return entry.search->queue_for_reading();
}
std::shared_ptr<const QueuedDirectory> queued_directory(const FoundEntry& entry) {
  return entry.search->queued_directory();
}
std::shared_ptr<ListingAhead> list_ahead(const FoundEntry& entry) {
  return entry.search->list_ahead();
}
std::string host_path(const FoundEntry& entry) {
  std::string path;
  entry.search->host_path(path);
  return path;
}
void assign_host_path(const FoundEntry& entry, std::string& path) {
  entry.search->host_path(path);
}

bool get_ctrl_break() {
  return dos_services->get_ctrl_break();
}
void set_ctrl_break(bool on) {
  dos_services->set_ctrl_break(on);
}
std::string get_env(std::string_view name) {
  return dos_services->get_env(name);
}
int param_count() {
  return dos_services->param_count();
}
// Parameters count from 1: with param_count() at 2, `n` is 1 or 2. The number is passed on
// unchecked.
std::string param_text(int n) {
  return dos_services->param_text(n);
}
int available_processors() {
  return dos_services->available_processors();
}
int reading_thread_room() {
  return dos_services->reading_thread_room();
}
void start_reading_thread() {
  dos_services->start_reading_thread();
}

// One code serves all groups of calls, so ask for it before another call can fail and replace it.
uint16_t get_extended_error() {
  return dos_services->get_extended_error();
}

}  // namespace pwk
