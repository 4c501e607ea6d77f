// The in-memory DOS services for tests.
#include "platform/dos/fake_dos.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/letters.h"

namespace pwk {
namespace {

// A file of the test DOS read by a reading thread: its opens, reads and closes go to the same
// records and injected failures as those of the main flow.
class FakeQueuedFile : public QueuedFile {
 public:
  // host_path_ is built from the members dir_path_ and name_, since the parameters have been moved
  // from by then. This needs the three declared in the order dir_path_, name_, host_path_.
  FakeQueuedFile(FakeDos& dos, FakeDos::Node& dir, std::string dir_path, std::string name)
      : dos_(dos),
        dir_(dir),
        dir_path_(std::move(dir_path)),
        name_(std::move(name)),
        host_path_(dos.host_path_of(dir_path_ + name_)) {
    // The object keeps references into the FakeDos, so it is counted, and the destructor of the
    // FakeDos waits for the count to fall to 0.
    dos_.queued_file_made();
  }
  // The close must come before the count is lowered: once the count is 0 the FakeDos may be
  // destroyed, and dos_ must not be touched again.
  ~FakeQueuedFile() override {
    close();
    dos_.queued_file_gone();
  }

  uint16_t status(uint8_t& attribute, int64_t& size) override {
    return dos_.status_of(dir_, dir_path_, name_, attribute, size) ? 0 : kErrorFileNotFound;
  }
  // The error goes to the caller alone; the file status and last error of the main flow stay as
  // they were. After a failure handle_ is -1, so close() has nothing to do.
  uint16_t open() override {
    uint16_t error = 0;
    handle_ = dos_.open_node(dir_, dir_path_, name_, error);
    return error;
  }
  // `error` is written only when the read fails, so the caller sets it to 0 beforehand.
  uint32_t read_block(uint8_t* destination, uint32_t count, uint16_t& error) override {
    return dos_.read_handle(handle_, destination, count, error);
  }
  // With in_memory false nothing is read or counted as a read, so the 0 returned then does not
  // mean the end of the file.
  uint32_t read_first_block_in_memory(uint8_t* destination, uint32_t count, uint16_t& error,
                                      bool& in_memory) override {
    in_memory = !dos_.files_on_disk();
    return in_memory ? read_block(destination, count, error) : 0;
  }
  void read_soon() override { dos_.record_read_soon(handle_); }
  // Setting handle_ to -1 lets the destructor call close() again without a second close being
  // recorded.
  void close() override {
    if (handle_ >= 0) dos_.close_handle(handle_);
    handle_ = -1;
  }
  std::string host_path() const override { return host_path_; }

 private:
  FakeDos& dos_;
  FakeDos::Node& dir_;
  std::string dir_path_, name_, host_path_;
  int handle_ = -1;
};

// A directory of the test DOS whose files reading threads read by name.
class FakeQueuedDirectory : public QueuedDirectory {
 public:
  FakeQueuedDirectory(FakeDos& dos, FakeDos::Node& dir, std::string dir_path)
      : dos_(dos), dir_(dir), dir_path_(std::move(dir_path)) {
    dos_.queued_file_made();
  }
  ~FakeQueuedDirectory() override { dos_.queued_file_gone(); }

  // The file lives only for the call of reader.read and is closed on return. The name is not
  // checked here: a missing entry shows as an error of status() or open().
  void read_file(std::string_view name, QueuedFileReader& reader) const override {
    FakeQueuedFile file(dos_, dir_, dir_path_, std::string(name));
    reader.read(file);
  }
  std::string host_path(std::string_view name) const override {
    return dos_.host_path_of(dir_path_ + std::string(name));
  }

 private:
  FakeDos& dos_;
  FakeDos::Node& dir_;
  std::string dir_path_;
};

// A search over a copy of the matching entries, taken when it starts. It hands its entries
// to the DOS it belongs to, with the directory they are listed in.
class FakeSearch : public DirectorySearch {
 public:
  // The attribute and size are those of the moment the search began. The node itself is not kept,
  // so a later open or inner search looks the name up again.
  struct Item {
    std::string name;
    uint8_t attribute;
    int64_t size;
  };
  FakeSearch(FakeDos& dos, FakeDos::Node& dir, std::vector<Item> items, std::string dir_path)
      : dos_(dos), dir_(dir), items_(std::move(items)), dir_path_(std::move(dir_path)) {}

  // Once past the last item the index stays out of range, and the accessors below then answer 0 or
  // an empty name.
  uint16_t next(FoundEntry& entry) override {
    if (++index_ >= items_.size()) return kErrorNoMoreFiles;
    dos_.entry_delivered(dir_path_ + items_[index_].name);
    entry.name = items_[index_].name;
    return 0;
  }
  // The read-only and archive bits, like the size, are what a host has to fetch the entry's
  // status for: asking for them is recorded.
  uint8_t attribute(uint8_t bits) override {
    if (index_ >= items_.size()) return 0;
    if (bits & (kReadOnly | kArchive)) dos_.record_status_asked(dir_path_ + items_[index_].name);
    return items_[index_].attribute & bits;
  }
  int64_t size() override {
    if (index_ >= items_.size()) return 0;
    dos_.record_status_asked(dir_path_ + items_[index_].name);
    return items_[index_].size;
  }
  // The listing holds every status, as DOS's does.
  uint16_t status_error() override { return 0; }
  // Searches the current entry as a folder. An entry that has gone, or "." or "..", reaches
  // search_dir as a null node and gives kErrorPathNotFound.
  uint16_t search_within(uint8_t attributes, FoundEntry& into,
                         const ListingCheck& keep_listing) override {
    FakeDos::Node* node = current_node();
    const bool dots = node && (items_[index_].name == "." || items_[index_].name == "..");
    return dos_.search_dir(dots ? nullptr : node, dir_path_ + items_[index_].name + "\\", true,
                           "*.*", attributes, into, keep_listing);
  }
  // Past the end the name is empty, which fits no child, so the open fails, though it is still
  // recorded.
  int open_for_reading() override { return dos_.open_listed(dir_, dir_path_, current_name()); }
  void host_path(std::string& path) override {
    path = dos_.host_path_of(dir_path_ + current_name());
  }
  // The queued file gets its own copy of the name, so the search may move on or be destroyed while
  // a thread reads.
  std::unique_ptr<QueuedFile> queue_for_reading() override {
    return std::make_unique<FakeQueuedFile>(dos_, dir_, dir_path_, current_name());
  }
  // Made at the first request and shared by all entries of this search. The shared pointer lets a
  // reading thread keep the directory after the search is gone.
  std::shared_ptr<const QueuedDirectory> queued_directory() override {
    if (!dos_.queues_directories()) return nullptr;
    if (!queued_directory_) {
      queued_directory_ = std::make_shared<FakeQueuedDirectory>(dos_, dir_, dir_path_);
    }
    return queued_directory_;
  }

 private:
  std::string current_name() const {
    return index_ < items_.size() ? items_[index_].name : std::string();
  }
  // Looks the name up afresh in the exact spelling of the listing; null when the search is past
  // its end or the entry no longer exists.
  FakeDos::Node* current_node() {
    if (index_ >= items_.size()) return nullptr;
    auto found = dir_.children.find(items_[index_].name);
    return found == dir_.children.end() ? nullptr : found->second.get();
  }

  FakeDos& dos_;
  FakeDos::Node& dir_;
  std::vector<Item> items_;
  std::string dir_path_;
  // The largest size_t, so the first ++index_ in next() wraps to 0. Until then the accessors see
  // an index out of range.
  std::size_t index_ = static_cast<std::size_t>(-1);
  std::shared_ptr<const QueuedDirectory> queued_directory_;
};

// A size of 0 or more set by set_size hides the real length: contents "abc" with size 5000 are
// listed as 5000 bytes, yet a read delivers 3.
int64_t size_of(const FakeDos::Node& node) {
  if (node.is_dir) return 0;
  return node.size >= 0 ? node.size : static_cast<int64_t>(node.contents.size());
}

// The entry called `name`, or else the first in byte order whose name differs only in the case
// of a-z; where a directory is wanted, only a directory.
FakeDos::Node* child_named(FakeDos::Node& dir, std::string_view name, std::string& real_name,
                           bool directory_wanted) {
  auto fits = [&](const auto& child) { return !directory_wanted || child.second->is_dir; };
  auto found = dir.children.find(std::string(name));
  // An exact match that is a file does not end the search when a directory is wanted: with a file
  // "sub" and a directory "SUB", asking for the directory "sub" finds "SUB".
  if (found == dir.children.end() || !fits(*found)) {
    found = std::find_if(dir.children.begin(), dir.children.end(), [&](const auto& child) {
      return same_name_ignoring_case(child.first, name) && fits(child);
    });
  }
  if (found == dir.children.end()) return nullptr;
  // walk() passes the same string as `name` and `real_name`, so this assignment must stay after
  // the last use of `name`.
  real_name = found->first;
  return found->second.get();
}

}  // namespace

FakeDos::FakeDos() {
  add_drive('C');
}

// Waits before any member is destroyed, as reading threads may still use the nodes and records. A
// queued file or directory that is never released blocks this for good.
FakeDos::~FakeDos() {
  wait_for_queued_files();
}

void FakeDos::wait_for_queued_files() {
  std::unique_lock<std::mutex> lock(files_mutex_);
  queued_files_gone_.wait(lock, [this] { return queued_files_ == 0; });
}

void FakeDos::queued_file_made() {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  ++queued_files_;
}

void FakeDos::queued_file_gone() {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  // Notified with the lock held, so the waiting destructor cannot go on to destroy the condition
  // variable while notify_all still runs on it.
  if (--queued_files_ == 0) queued_files_gone_.notify_all();
}

// A drive that exists keeps its tree, which lets make() call this for each entry it adds.
void FakeDos::add_drive(char letter) {
  Drive& drive = drives_[raise_letter(letter) - 'A'];
  if (!drive.root) {
    drive.root = std::make_unique<Node>();
    drive.root->is_dir = true;
    drive.root->attribute = kDirectory;
  }
}

// The drive still has a root, so entries can be added to it; searches, directory changes and opens
// on it give kErrorNotReady, and its disk figures are -1.
void FakeDos::add_not_ready_drive(char letter) {
  add_drive(letter);
  drives_[raise_letter(letter) - 'A'].ready = false;
}

void FakeDos::add_dir(std::string_view path, uint8_t attribute) {
  make(path, true, attribute | kDirectory);
}

void FakeDos::add_file(std::string_view path, std::string_view contents, uint8_t attribute) {
  make(path, false, attribute & ~kDirectory)->contents = contents;
}

void FakeDos::set_size(std::string_view path, int64_t size) {
  must_find(path).size = size;
}

// Copies the folder's tree and contents into memory, so later changes on the host are not seen.
// host_dir is kept only for host_path_of.
void FakeDos::load_host_folder(char letter, const std::string& host_dir) {
  add_drive(letter);
  drives_[raise_letter(letter) - 'A'].host_dir = host_dir;
  namespace fs = std::filesystem;
  std::string root = std::string(1, raise_letter(letter)) + ":";
  for (auto it = fs::recursive_directory_iterator(host_dir,
                                                  fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string path = root;
    // For the folder /t, the entry /t/a/b.txt on drive C becomes "C:\a\b.txt".
    for (const fs::path& part : it->path().lexically_relative(host_dir))
      path += "\\" + part.string();
    uint8_t hidden = it->path().filename().string()[0] == '.' ? kHidden : 0;
    // symlink_status does not follow links, so a link is neither directory nor regular file here
    // and falls to the last branch: listed as a system entry that refuses to open.
    fs::file_status status = it->symlink_status();
    if (fs::is_directory(status)) {
      add_dir(path, kDirectory | hidden);
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bool writable = (status.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                                               fs::perms::others_write)) != fs::perms::none;
      // One write bit of owner, group or others is enough to count as writable. A file ".x" with
      // none of them gets 0x20 | 0x02 | 0x01 = 0x23.
      add_file(path, contents, kArchive | hidden | (writable ? 0 : kReadOnly));
    } else {
      add_file(path, "", kSystem | hidden);
      // The entry must exist before its failure is set: must_find throws for a missing one, and
      // add_file would replace the node and lose the setting.
      fail_open(path, kErrorAccessDenied);
    }
  }
}

void FakeDos::set_start_dir(std::string_view path) {
  DosPath parsed;
  // Parsing must succeed before walk() uses the drive as an index. walk() also puts the stored
  // spelling into parsed.names, which then becomes the current directory.
  if (!parse_dos_path(path, current_drive_, current_dirs_, parsed) ||
      !walk(parsed, parsed.names.size())) {
    throw std::invalid_argument("no such directory: " + std::string(path));
  }
  current_drive_ = parsed.drive;
  current_dirs_[parsed.drive] = parsed.names;
}

void FakeDos::set_disk_figures(char letter, int64_t free, int64_t size) {
  Drive& drive = drives_[raise_letter(letter) - 'A'];
  drive.free = free;
  drive.size = size;
}

void FakeDos::fail_open(std::string_view path, uint16_t error) {
  must_find(path).open_error = error;
}

// Reads are counted separately for each open, so a file opened again fails again at the same read.
void FakeDos::fail_read(std::string_view path, int nth_read, uint16_t error) {
  Node& node = must_find(path);
  node.failing_read = nth_read;
  node.read_error = error;
}

// The entry stays in the tree: searches still list it and its status can still be asked, but each
// open reports it as not found.
void FakeDos::vanish_before_open(std::string_view path) {
  fail_open(path, kErrorFileNotFound);
}

void FakeDos::set_env(std::string_view name, std::string_view value) {
  env_.push_back(std::string(name) + "=" + std::string(value));
}

std::vector<std::string> FakeDos::open_files() const {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  std::vector<std::string> paths;
  for (const auto& [handle, file] : open_) paths.push_back(file.path);
  return paths;
}

std::string FakeDos::current_dir_of(char letter) const {
  return "\\" + join_names(current_dirs_[raise_letter(letter) - 'A']);
}

// The last name may be a file or a directory, and a path without names gives the root. Null means
// a malformed path, a missing drive or a missing entry.
FakeDos::Node* FakeDos::find(std::string_view path) {
  DosPath parsed;
  if (!parse_dos_path(path, current_drive_, current_dirs_, parsed)) return nullptr;
  return walk(parsed, parsed.names.size(), true);
}

void FakeDos::set_ctrl_break(bool on) {
  ctrl_break_calls_.push_back(on);
  ctrl_break_ = on;
}

std::string FakeDos::get_current_dir() {
  return std::string(1, current_drive()) + ":" + current_dir_of(current_drive());
}

// The drive changes first and stays changed even if the directory then fails: "D:\NONE" leaves D
// current with its directory as it was. "D:" alone changes only the drive, and a drive that does
// not exist ends the call without setting an error.
void FakeDos::change_dir(std::string_view path) {
  change_dir_calls_.emplace_back(path);
  if (path.size() >= 2 && path[1] == ':') {
    int drive = raise_letter(path[0]) - 'A';
    if (drive < 0 || drive >= 26 || !drives_[drive].root) return;
    current_drive_ = drive;
    if (path.size() == 2) return;
  }
  set_dir_on_drive(path);
}

bool FakeDos::set_dir_on_drive(std::string_view path) {
  DosPath parsed;
  uint16_t error = 0;
  // The parse is tested first because a failed one may leave the drive at -1, which must not index
  // drives_.
  if (!parse_dos_path(path, current_drive_, current_dirs_, parsed) || !drives_[parsed.drive].root) {
    error = kErrorPathNotFound;
  } else if (!drives_[parsed.drive].ready) {
    error = kErrorNotReady;
  } else if (Node* dir = walk(parsed, parsed.names.size()); !dir || !dir->is_dir) {
    error = kErrorPathNotFound;
  }
  // fail() returns the error it records, which is not 0 here, so the result is false.
  if (error) return fail(error) == 0;
  current_dirs_[parsed.drive] = parsed.names;
  return true;
}

uint16_t FakeDos::find_first(std::string_view path, uint8_t attributes, FoundEntry& entry,
                             const ListingCheck& keep_listing) {
  entry.search.reset();
  SearchPath split = split_search_path(path);
  DosPath parsed;
  if (!parse_dos_path(split.dir, current_drive_, current_dirs_, parsed))
    return fail(kErrorPathNotFound);
  const Drive& drive = drives_[parsed.drive];
  if (!drive.root) return fail(kErrorPathNotFound);
  if (!drive.ready) return fail(kErrorNotReady);
  // Walked before dir_path is built, because walk() replaces the names typed by those stored. A
  // null result is left for search_dir to report.
  Node* dir = walk(parsed, parsed.names.size());
  std::string dir_path(1, static_cast<char>('A' + parsed.drive));
  dir_path += ":\\";
  for (const std::string& name : parsed.names) dir_path += name + "\\";
  // The root has no "." and ".." entries, so they are asked for only when the path has names.
  return search_dir(dir, std::move(dir_path), !parsed.names.empty(), split.pattern, attributes,
                    entry, keep_listing);
}

// Shared by find_first and search_within. Collects all matches first, then delivers the first of
// them; on failure entry.search is empty.
uint16_t FakeDos::search_dir(Node* dir, std::string dir_path, bool with_dots,
                             std::string_view pattern, uint8_t attributes, FoundEntry& entry,
                             const ListingCheck& keep_listing) {
  entry.search.reset();
  if (!dir || !dir->is_dir) return fail(kErrorPathNotFound);
  std::vector<FakeSearch::Item> items;
  if (with_dots && (attributes & kDirectory)) {
    for (const char* dots : {".", ".."}) {
      if (fits_pattern(dots, pattern)) items.push_back({dots, kDirectory, 0});
    }
  }
  // The entries come in reads of a few, as a host's do, and the listing check is asked after
  // each read.
  auto read_done = [&] {
    if (listing_hook_) listing_hook_(dir_path);
    return !keep_listing || keep_listing();
  };
  std::size_t listed = 0;
  for (const auto& [name, child] : dir->children) {
    if (fits_pattern(name, pattern) && mask_delivers(attributes, child->attribute)) {
      items.push_back({name, child->attribute, size_of(*child)});
    }
    // `listed` counts every child, matching or not. When the check refuses, the matches gathered
    // so far are dropped and the search ends as if nothing had been found.
    if (++listed % kEntriesPerListingRead == 0 && !read_done()) return fail(kErrorNoMoreFiles);
  }
  // Accounts for a last, partly filled read. With n entries per read, 2n + 1 children ask the
  // check three times and 2n ask it twice; an empty directory does not ask it.
  if (listed % kEntriesPerListingRead != 0 && !read_done()) return fail(kErrorNoMoreFiles);
  // read_done refers to dir_path, so the string may be moved only after its last call.
  entry.search = std::make_unique<FakeSearch>(*this, *dir, std::move(items), std::move(dir_path));
  uint16_t status = entry.search->next(entry);
  if (status != 0) {
    entry.search.reset();
    return fail(status);
  }
  return 0;
}

// The open of the main flow: unlike a queued file's, its failure is kept for file_status() and as
// the last error.
int FakeDos::open_listed(Node& dir, std::string_view dir_path, std::string_view name) {
  uint16_t error = 0;
  const int handle = open_node(dir, dir_path, name, error);
  if (handle < 0) {
    file_status_ = error;
    fail(error);
  }
  return handle;
}

// Runs on reading threads too, so the lock covers the records and the handle counter, and the
// error goes out by parameter instead of through fail().
int FakeDos::open_node(Node& dir, std::string_view dir_path, std::string_view name,
                       uint16_t& error) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  const std::string path = std::string(dir_path) + std::string(name);
  // Recorded before the checks, so a failed open stays in the list with handle -1. The reference
  // holds because the lock keeps others from appending before the return.
  OpenCall& call = opens_.emplace_back(OpenCall{path, -1});
  DosPath parsed;
  parse_dos_path(path, current_drive_, current_dirs_, parsed);
  auto found = dir.children.find(std::string(name));
  Node* node = found == dir.children.end() ? nullptr : found->second.get();
  // The order decides which error wins: a drive not ready comes before a missing entry, and an
  // injected error before the refusal of a directory.
  if (!drives_[parsed.drive].ready) {
    error = kErrorNotReady;
  } else if (!node) {
    error = kErrorFileNotFound;
  } else if (node->open_error) {
    error = node->open_error;
  } else if (node->is_dir) {
    error = kErrorAccessDenied;
  }
  // "." and ".." are not children of the directory, so the lookup above reports them as not found;
  // this turns that into the refusal a directory gets.
  if (name == "." || name == "..") error = kErrorAccessDenied;
  if (error) return -1;
  call.handle = next_handle_++;
  open_[call.handle] = OpenFile{path, node};
  return call.handle;
}

void FakeDos::record_read_soon(int handle) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  const auto found = open_.find(handle);
  read_soon_.push_back(found == open_.end() ? "(not open)" : found->second.path);
}

std::vector<std::string> FakeDos::read_soon() const {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  return read_soon_;
}

void FakeDos::record_status_asked(const std::string& path) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  // Asking for the attribute and then the size of one entry counts once. Only neighbours are
  // merged: A, B, A gives three records.
  if (status_asked_.empty() || status_asked_.back() != path) status_asked_.push_back(path);
}

// The lookup is by exact name. Must be called without files_mutex_ held, as record_status_asked
// locks it and a std::mutex cannot be locked twice by one thread.
bool FakeDos::status_of(Node& dir, std::string_view dir_path, std::string_view name,
                        uint8_t& attribute, int64_t& size) {
  auto found = dir.children.find(std::string(name));
  if (found == dir.children.end()) return false;
  record_status_asked(std::string(dir_path) + std::string(name));
  attribute = found->second->attribute;
  size = size_of(*found->second);
  return true;
}

int64_t FakeDos::disk_free(uint8_t drive) {
  int index = drive_of(drive);
  return index < 0 ? -1 : drives_[index].free;
}

int64_t FakeDos::disk_size(uint8_t drive) {
  int index = drive_of(drive);
  return index < 0 ? -1 : drives_[index].size;
}

std::string FakeDos::drive_fault(char letter) {
  const int index = raise_letter(letter) - 'A';
  if (index < 0 || index >= 26 || !drives_[index].root) {
    return std::string("The test DOS has no drive ") + letter + ":.";
  }
  if (!drives_[index].ready)
    return std::string("Drive ") + letter + ": of the test DOS is not ready.";
  return "";
}

DriveReport FakeDos::drive_report(char letter) {
  const int index = raise_letter(letter) - 'A';
  if (index < 0 || index >= 26 || !drives_[index].root) return {};
  return {{std::string(1, raise_letter(letter)) + ": a drive of the test DOS"},
          drives_[index].ready};
}

// The read of the main flow. A count of 0 with no error recorded means the end of the file, or
// that 0 bytes were asked for.
uint32_t FakeDos::read_block(int handle, uint8_t* destination, uint32_t count) {
  uint16_t error = 0;
  const uint32_t n = read_handle(handle, destination, count, error);
  if (error) {
    file_status_ = error;
    fail(error);
  }
  return n;
}

uint32_t FakeDos::read_handle(int handle, uint8_t* destination, uint32_t count, uint16_t& error) {
  std::unique_lock<std::mutex> lock(files_mutex_);
  auto it = open_.find(handle);
  if (it == open_.end()) {
    error = kErrorInvalidHandle;
    return 0;
  }
  if (read_hook_) {
    const std::string path = it->second.path;
    // The hook runs unlocked so that it can call methods that take the lock. Another thread may
    // close the file meanwhile, hence the copied path before and the new lookup after.
    lock.unlock();
    read_hook_(path);
    lock.lock();
    it = open_.find(handle);
    if (it == open_.end()) {
      error = kErrorInvalidHandle;
      return 0;
    }
  }
  OpenFile& file = it->second;
  // Only the read of exactly this number fails, and the position does not move, so the next read
  // delivers the bytes this one would have.
  if (++file.reads == file.node->failing_read) {
    error = file.node->read_error;
    return 0;
  }
  const std::string& contents = file.node->contents;
  // The inner min keeps the unsigned subtraction from wrapping when the position is past the end.
  // With 10 bytes, position 8 and count 4, it gives min(4, 10 - 8) = 2.
  std::size_t n =
      std::min<std::size_t>(count, contents.size() - std::min(file.position, contents.size()));
  if (n) std::memcpy(destination, contents.data() + file.position, n);
  file.position += n;
  return static_cast<uint32_t>(n);
}

void FakeDos::close_file(int handle) {
  if (!close_handle(handle)) {
    file_status_ = kErrorInvalidHandle;
    fail(kErrorInvalidHandle);
  }
}

// The handle is recorded even when it is not open; the result tells whether it was.
bool FakeDos::close_handle(int handle) {
  const std::lock_guard<std::mutex> lock(files_mutex_);
  closes_.push_back(handle);
  return open_.erase(handle) != 0;
}

// Reading the status clears it, so a second call gives 0 until another operation fails. A success
// in between does not clear it.
uint16_t FakeDos::file_status() {
  uint16_t status = file_status_;
  file_status_ = 0;
  return status;
}

std::vector<std::string> FakeDos::ignored_drive_settings() {
  std::vector<std::string> names;
  for (const std::string& entry : env_) {
    if (const std::string_view name = misnamed_drive_variable(entry); !name.empty()) {
      names.emplace_back(name);
    }
  }
  return names;
}

std::string FakeDos::get_env(std::string_view name) {
  const std::string prefix = upcase_copy(name) + '=';
  for (const std::string& entry : env_) {
    // The "=" in the prefix keeps PATH from matching PATHX=. The first matching entry wins, its
    // value is cut to 255 bytes, and an empty value looks the same as an unset one.
    if (entry.starts_with(prefix)) return entry.substr(prefix.size(), 255);
  }
  return "";
}

int FakeDos::param_count() {
  return static_cast<int>(parameters_.size());
}

// Parameters count from 1; a number outside 1 to param_count() gives an empty string.
std::string FakeDos::param_text(int n) {
  return n >= 1 && n <= param_count() ? parameters_[static_cast<std::size_t>(n - 1)] : "";
}

void FakeDos::set_params(std::string_view command_tail) {
  parameters_ = split_parameters(command_tail);
}

std::string FakeDos::host_path_of(std::string_view dos_path) {
  DosPath parsed;
  if (!parse_dos_path(dos_path, current_drive_, current_dirs_, parsed))
    return std::string(dos_path);
  const std::string& host_dir = drives_[parsed.drive].host_dir;
  if (host_dir.empty()) return std::string(dos_path);
  // Called only for its effect on parsed.names, which take the host's spelling: "C:\sub\a.txt"
  // over /t may become "/t/Sub/A.TXT". Names from the first missing one on stay as given.
  walk(parsed, parsed.names.size(), true);
  std::string host = host_dir;
  for (const std::string& name : parsed.names) host += "/" + name;
  return host;
}

// Follows the first `count` names from the root and rewrites each one found in `path` to its
// stored spelling. Null when the drive or a name is missing, or when the way leads through a file;
// a count of 0 gives the root.
FakeDos::Node* FakeDos::walk(DosPath& path, std::size_t count, bool last_may_be_file) {
  Node* node = drives_[path.drive].root.get();
  for (std::size_t i = 0; node && i < count; ++i) {
    const bool directory_wanted = !(last_may_be_file && i + 1 == count);
    node =
        node->is_dir ? child_named(*node, path.names[i], path.names[i], directory_wanted) : nullptr;
  }
  return node;
}

FakeDos::Node* FakeDos::make(std::string_view path, bool is_dir, uint8_t attribute) {
  DosPath parsed;
  if (!parse_dos_path(path, current_drive_, current_dirs_, parsed) || parsed.names.empty()) {
    throw std::invalid_argument("not a path of an entry: " + std::string(path));
  }
  add_drive(static_cast<char>('A' + parsed.drive));
  Node* dir = drives_[parsed.drive].root.get();
  // Missing parent directories are created on the way. Names are matched exactly here, so "C:\A\f"
  // and "C:\a\g" make two directories.
  for (std::size_t i = 0; i + 1 < parsed.names.size(); ++i) {
    std::unique_ptr<Node>& child = dir->children[parsed.names[i]];
    if (!child) {
      child = std::make_unique<Node>();
      child->is_dir = true;
      child->attribute = kDirectory;
    }
    dir = child.get();
  }
  std::unique_ptr<Node>& node = dir->children[parsed.names.back()];
  // Only a directory made again as a directory keeps its node and children; otherwise a fresh node
  // drops contents and injected failures. Open files and searches point at nodes directly, so an
  // entry in use must not be replaced.
  if (!(node && node->is_dir && is_dir)) node = std::make_unique<Node>();
  node->is_dir = is_dir;
  node->attribute = attribute;
  return node.get();
}

// Throws so that a mistyped path in a test's setup stops the test at once.
FakeDos::Node& FakeDos::must_find(std::string_view path) {
  Node* node = find(path);
  if (!node) throw std::invalid_argument("no such entry: " + std::string(path));
  return *node;
}

// Takes no lock, so it belongs to the main flow; the methods used by reading threads hand their
// errors back instead.
uint16_t FakeDos::fail(uint16_t error) {
  last_error_ = error;
  return error;
}

// 0 is the current drive and 1 is A, so 3 gives index 2, drive C. A missing or not ready drive
// gives -1.
int FakeDos::drive_of(uint8_t number) const {
  int index = number == 0 ? current_drive_ : number - 1;
  if (index < 0 || index >= 26 || !drives_[index].root || !drives_[index].ready) return -1;
  return index;
}

}  // namespace pwk
