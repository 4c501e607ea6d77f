// The keyword scan of one file: blocks of 32,768 bytes with the keyword's overlap carried from
// one block to the next, failed opens and reads, and CTRL-C between blocks.
#include "search/keyword_scan.h"

#include <cstring>
#include <string>

#include "app/run_state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "search/candidate_scan.h"
#include "search/search_sink.h"
#include "ui/end_screen.h"

namespace pwk {
namespace {

constexpr uint8_t kCtrlC = 3;

// Reads the next block to its place in the buffer. On a failed read, tells the sink when the
// failure is worth it and closes the file; gives whether the read succeeded.
bool read_next_block(std::string_view dir_path, std::string_view name) {
  run_state.bytes_read = static_cast<uint16_t>(
      read_block(run_state.scan_file, run_state.scan_buffer + kPage, kBlockSize));
  if (file_status() == 0) return true;
  run_state.bytes_read = 0;
  if (is_critical_error()) run_state.sink->file_unreadable(dir_path, name);
  close_file(run_state.scan_file);
  return false;
}

// CTRL-C waiting ends the run, with the file closed; any other waiting key is dropped.
void poll_keyboard() {
  if (!key_waiting()) return;
  if (read_key() == kCtrlC) {
    close_file(run_state.scan_file);
    end_screen_aborted();
  }
}

}  // namespace

bool file_contains_keyword(std::string_view dir_path, std::string_view name,
                           const BoundedString<16>& keyword) {
  RunState& rs = run_state;
  // One text for every file's path, which stops allocating once it has grown to the longest.
  static std::string full_name;
  full_name.assign(dir_path);
  full_name.append(name);
  rs.scan_file = open_for_reading(full_name, rs.file_open_mode);
  if (file_status() != 0) {
    if (is_critical_error()) rs.sink->file_unreadable(dir_path, name);
    return false;
  }

  // Every block lands at the same place; the last key_len_minus_1 bytes of the data scanned go
  // just in front of it before the next one is read, so that the windows that straddle two blocks
  // are tried in the pass over the later one.
  uint8_t* const block = rs.scan_buffer + kPage;
  if (!read_next_block(dir_path, name)) return false;
  if (candidate_scan(keyword, block, rs.bytes_read - rs.key_len)) {
    close_file(rs.scan_file);
    return true;
  }
  while (rs.bytes_read == kBlockSize) {
    poll_keyboard();
    std::memmove(block - rs.key_len_minus_1, block + kBlockSize - rs.key_len_minus_1,
                 rs.key_len_minus_1);
    if (!read_next_block(dir_path, name)) return false;
    // The data fills key_len_minus_1 + bytes_read bytes; the last window starts key_len before
    // their end.
    if (candidate_scan(keyword, block - rs.key_len_minus_1, rs.bytes_read - 1)) {
      close_file(rs.scan_file);
      return true;
    }
  }
  close_file(rs.scan_file);
  return false;
}

bool is_critical_error() {
  switch (get_extended_error()) {
    case 32:  // sharing violation
    case 33:  // lock violation
    case 5:   // access denied
    case 65:  // network access denied
      return false;
    default:
      return true;
  }
}

}  // namespace pwk
