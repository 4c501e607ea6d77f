// The keyword scan of one file: blocks of 32,768 bytes with the keyword's overlap carried from
// one block to the next, failed opens and reads, and CTRL-C between blocks.
#include "search/keyword_scan.h"

#include <cstring>

#include "base/letters.h"
#include "base/run_state.h"
#include "base/search_sink.h"
#include "platform/console.h"
#include "search/candidate_scan.h"

namespace pwk {
namespace {

constexpr uint8_t kCtrlC = 3;

// Reads the next block to its place in the buffer. On a failed read, tells the sink when the
// failure is worth it and closes the file; gives whether the read succeeded.
bool read_next_block(const FoundEntry& entry) {
  run_state.bytes_read = static_cast<uint16_t>(
      read_block(run_state.scan_file, run_state.scan_buffer + kPage, kBlockSize));
  if (file_status() == 0) return true;
  run_state.bytes_read = 0;
  if (is_critical_error()) run_state.sink->file_unreadable(entry);
  close_file(run_state.scan_file);
  return false;
}

// CTRL-C waiting ends the scan, with the file closed; any other waiting key is dropped.
bool ctrl_c_pressed() {
  if (!key_waiting() || read_key() != kCtrlC) return false;
  close_file(run_state.scan_file);
  return true;
}

}  // namespace

void build_keyword_tables(const BoundedString<16>& keyword) {
  RunState& rs = run_state;
  rs.key_len = static_cast<uint16_t>(keyword.size());
  rs.key_len_minus_1 = static_cast<uint16_t>(rs.key_len - 1);
  rs.carry_base = static_cast<uint16_t>(32770 - rs.key_len);
  for (uint8_t& flag : rs.occurs) flag = 0;
  rs.upper_tail.clear();
  rs.key_lower = keyword;
  rs.lower_tail.clear();
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    const auto c = static_cast<uint8_t>(keyword[i]);
    if (is_upper_letter(c)) rs.key_lower[i] = static_cast<char>(c + 32);
  }
  if (keyword.size() <= 1) return;
  for (std::size_t i = 1; i < keyword.size(); ++i) {
    const auto c = static_cast<uint8_t>(keyword[i]);
    rs.upper_tail.append(keyword[i]);
    rs.lower_tail.append(rs.key_lower[i]);
    rs.occurs[c] = 1;
    if (is_upper_letter(c)) rs.occurs[c + 32] = 1;
  }
  choose_probes(keyword);
}

ScanResult file_contains_keyword(const FoundEntry& entry, const BoundedString<16>& keyword) {
  RunState& rs = run_state;
  rs.scan_file = open_for_reading(entry, rs.file_open_mode);
  if (file_status() != 0) {
    if (is_critical_error()) rs.sink->file_unreadable(entry);
    return ScanResult::kLacks;
  }

  // Every block lands at the same place; the last key_len_minus_1 bytes of the data scanned go
  // just in front of it before the next one is read, so that the windows that straddle two blocks
  // are tried in the pass over the later one.
  uint8_t* const block = rs.scan_buffer + kPage;
  if (!read_next_block(entry)) return ScanResult::kLacks;
  if (candidate_scan(keyword, block, rs.bytes_read - rs.key_len)) {
    close_file(rs.scan_file);
    return ScanResult::kHolds;
  }
  while (rs.bytes_read == kBlockSize) {
    rs.sink->flush_when_due();
    if (ctrl_c_pressed()) return ScanResult::kEndedByUser;
    std::memmove(block - rs.key_len_minus_1, block + kBlockSize - rs.key_len_minus_1,
                 rs.key_len_minus_1);
    if (!read_next_block(entry)) return ScanResult::kLacks;
    // The data fills key_len_minus_1 + bytes_read bytes; the last window starts key_len before
    // their end.
    if (candidate_scan(keyword, block - rs.key_len_minus_1, rs.bytes_read - 1)) {
      close_file(rs.scan_file);
      return ScanResult::kHolds;
    }
  }
  close_file(rs.scan_file);
  return ScanResult::kLacks;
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
