// A DosServices for tests: drives held in memory (built by the test or loaded from a host
// folder), failures injected on demand, and a record of the calls that change or hold state.
// It is built into the tests only.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"

namespace pwk {

class FakeDos : public DosServices {
 public:
  // One entry of the tree: a directory, or a file with its contents.
  struct Node {
    bool is_dir = false;
    uint8_t attribute = 0;
    std::string contents;
    int64_t size = -1;  // when set, reported in place of the contents' length
    std::map<std::string, std::unique_ptr<Node>> children;  // byte order of the names
    uint16_t open_error = 0;
    int failing_read = 0;  // 1-based count of the read_block on an open handle that fails
    uint16_t read_error = 0;
  };

  struct OpenCall {
    std::string path;  // the entry's full DOS path
    int handle;        // -1 when it failed
  };

  // Starts with an empty drive C:, current at its root, DOS 5, Ctrl-Break checking off.
  FakeDos();
  // Waits for every file handed to a reading thread to be let go: a thread that a search left
  // behind inside a read still has its file of this DOS.
  ~FakeDos() override;
  FakeDos(const FakeDos&) = delete;
  FakeDos& operator=(const FakeDos&) = delete;
  void wait_for_queued_files();

  // --- The tree. Paths are full DOS paths; missing parent directories are created.
  void add_drive(char letter);
  // A letter without a drive is unreachable (error 3); this one exists but is not ready (21).
  void add_not_ready_drive(char letter);
  void add_dir(std::string_view path, uint8_t attribute = kDirectory);
  void add_file(std::string_view path, std::string_view contents = "",
                uint8_t attribute = kArchive);
  // Reports `size` for the file without holding that many bytes.
  void set_size(std::string_view path, int64_t size);
  // Copies a host folder onto the root of `letter` (made if needed): regular files with their
  // contents, directories, and anything else as an empty system file; names beginning with "."
  // are hidden and files without a write bit read-only. Links are not followed. Host paths
  // of its entries are then paths in that folder.
  void load_host_folder(char letter, const std::string& host_dir);
  // The default drive and its current directory, for example "C:\WORK".
  void set_start_dir(std::string_view path);
  void set_disk_figures(char letter, int64_t free, int64_t size);

  // --- Failures.
  void fail_open(std::string_view path, uint16_t error);
  void fail_read(std::string_view path, int nth_read, uint16_t error);
  // Still listed by the directory search, but gone when opened (error 2).
  void vanish_before_open(std::string_view path);
  // Runs `hook` each time a search delivers an entry, with the entry's full DOS path, before
  // the entry is handed over: a test can hold the walk there, or type a key.
  void on_entry(std::function<void(const std::string& path)> hook) {
    entry_hook_ = std::move(hook);
  }
  void entry_delivered(const std::string& path) {
    if (entry_hook_) entry_hook_(path);
  }
  // Runs `hook` after each read of a directory's entries (of kEntriesPerListingRead, the last
  // one of fewer), with the directory's full DOS path ("C:\WORK\"), before the listing check
  // is asked: a test can hold a listing there, or type a key.
  void on_listing_read(std::function<void(const std::string& dir_path)> hook) {
    listing_hook_ = std::move(hook);
  }
  static constexpr std::size_t kEntriesPerListingRead = 8;
  // Runs `hook` before each read of a file, with the file's full DOS path, in the thread that
  // reads it: a test can hold a reading thread there. Set before the search starts.
  void on_read(std::function<void(const std::string& path)> hook) { read_hook_ = std::move(hook); }
  // The first block of every file a reading thread reads is on the disk, not in memory: each
  // first read that asks reads nothing and says so, and the file's read_block reads it.
  void keep_files_on_disk() { files_on_disk_ = true; }
  bool files_on_disk() const { return files_on_disk_; }
  // Records that a reading thread asked for the open file `handle` to be read soon.
  void record_read_soon(int handle);
  // The files asked to be read soon, in no particular order with threads.
  std::vector<std::string> read_soon() const;
  // The Ctrl-Break flag as the program finds it, without counting as a set_ctrl_break call.
  void set_break_flag(bool on) { ctrl_break_ = on; }

  // --- The process.
  void set_params(std::string_view command_tail);
  void set_env(std::string_view name, std::string_view value);
  void clear_env() { env_.clear(); }

  // --- The record.
  const std::vector<OpenCall>& opens() const { return opens_; }
  const std::vector<int>& closes() const { return closes_; }
  // Paths of the files opened and not yet closed.
  std::vector<std::string> open_files() const;
  const std::vector<bool>& ctrl_break_calls() const { return ctrl_break_calls_; }
  const std::vector<std::string>& change_dir_calls() const { return change_dir_calls_; }
  // The entries whose status (size, read-only or archive bit) a search was asked for, as paths
  // from their drive's root, each once for each time it was delivered.
  const std::vector<std::string>& status_asked() const { return status_asked_; }
  bool break_flag() const { return ctrl_break_; }
  char current_drive() const { return static_cast<char>('A' + current_drive_); }
  // The current directory of `letter`, for example "\WORK" ("\" at its root).
  std::string current_dir_of(char letter) const;
  Node* find(std::string_view path);

  std::string get_current_dir() override;
  void change_dir(std::string_view path) override;
  bool set_dir_on_drive(std::string_view path) override;
  int64_t disk_free(uint8_t drive) override;
  int64_t disk_size(uint8_t drive) override;
  std::string drive_fault(char letter) override;
  // The variables of its environment that misname a drive.
  std::vector<std::string> ignored_drive_settings() override;
  // A line that names the test DOS's drive, and whether it is ready.
  DriveReport drive_report(char letter) override;

  uint16_t find_first(std::string_view path, uint8_t attributes, FoundEntry& entry,
                      const ListingCheck& keep_listing = {}) override;
  // It keeps no images: it notes only that it was asked to search them.
  void search_images_as_folders() override { images_asked_ = true; }
  bool images_asked() const { return images_asked_; }

  uint32_t read_block(int handle, uint8_t* destination, uint32_t count) override;
  void close_file(int handle) override;
  uint16_t file_status() override;

  // One processor unless the test says otherwise: reading threads only where a test asks.
  int available_processors() override { return processors_; }
  int reading_thread_room() override { return thread_room_; }
  void start_reading_thread() override {}
  void set_processors(int count) { processors_ = count; }
  void set_reading_thread_room(int threads) { thread_room_ = threads; }

  bool get_ctrl_break() override { return ctrl_break_; }
  void set_ctrl_break(bool on) override;
  std::string get_env(std::string_view name) override;
  int param_count() override;
  std::string param_text(int n) override;

  uint16_t get_extended_error() override { return last_error_; }

  // What the directory search of an entry does: the search of the directory `dir` (none when
  // the entry is no directory: error 3), whose full
  // DOS path is `dir_path` ("C:\WORK\"), with its first entry into `entry`; the opening of
  // the file `name` listed in `dir`; and the host path of a full DOS path.
  uint16_t search_dir(Node* dir, std::string dir_path, bool with_dots, std::string_view pattern,
                      uint8_t attributes, FoundEntry& entry, const ListingCheck& keep_listing);
  int open_listed(Node& dir, std::string_view dir_path, std::string_view name);
  // The same for any thread: each failure is given back in `error`, not kept for file_status.
  int open_node(Node& dir, std::string_view dir_path, std::string_view name, uint16_t& error);
  uint32_t read_handle(int handle, uint8_t* destination, uint32_t count, uint16_t& error);
  bool close_handle(int handle);
  std::string host_path_of(std::string_view dos_path);
  // Whether the files of a directory go to reading threads by name, the directory handed on
  // once (as the host's do), or each as a queued file of its own; by name unless set.
  void queue_files_one_by_one() { queues_directories_ = false; }
  bool queues_directories() const { return queues_directories_; }
  // Counts the files and directories handed on to reading threads that are not let go yet.
  void queued_file_made();
  void queued_file_gone();
  // Records that the status of the entry at `path` was asked for.
  void record_status_asked(const std::string& path);
  // The status of the file `name` listed in `dir`, for any thread; false when it is gone.
  bool status_of(Node& dir, std::string_view dir_path, std::string_view name, uint8_t& attribute,
                 int64_t& size);

 private:
  struct Drive {
    std::unique_ptr<Node> root;
    std::string host_dir;  // the host folder loaded onto the drive, if any
    bool ready = true;
    int64_t free = 0, size = 0;
  };
  struct OpenFile {
    std::string path;
    Node* node;
    std::size_t position = 0;
    int reads = 0;
  };

  // The entry at the first `count` names of `path`, which become the names as the tree has them:
  // directories, but for the last one when `last_may_be_file`.
  Node* walk(DosPath& path, std::size_t count, bool last_may_be_file = false);
  Node* make(std::string_view path, bool is_dir, uint8_t attribute);
  Node& must_find(std::string_view path);
  uint16_t fail(uint16_t error);       // records the error for get_extended_error
  int drive_of(uint8_t number) const;  // 0 = default, 1 = A; -1 when there is no drive

  std::array<Drive, 26> drives_;
  std::array<DirNames, 26> current_dirs_;
  int current_drive_ = 2;
  int processors_ = 1;
  int thread_room_ = 64;
  bool ctrl_break_ = false;
  bool queues_directories_ = true;
  bool files_on_disk_ = false;
  bool images_asked_ = false;
  uint16_t last_error_ = 0;
  uint16_t file_status_ = 0;
  std::vector<std::string> parameters_;
  std::vector<std::string> env_;
  // The open files and the records of opens and closes, also kept by reading threads.
  mutable std::mutex files_mutex_;
  std::map<int, OpenFile> open_;
  int queued_files_ = 0;
  std::condition_variable queued_files_gone_;
  int next_handle_ = 5;
  std::vector<OpenCall> opens_;
  std::vector<int> closes_;
  std::vector<bool> ctrl_break_calls_;
  std::vector<std::string> change_dir_calls_;
  std::vector<std::string> status_asked_;
  std::vector<std::string> read_soon_;
  std::function<void(const std::string&)> entry_hook_;
  std::function<void(const std::string&)> read_hook_;
  std::function<void(const std::string&)> listing_hook_;
};

}  // namespace pwk
