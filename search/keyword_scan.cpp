// The keyword scan of one file: blocks of 32,768 bytes with the keyword's overlap carried from
// one block to the next, failed opens and reads, and CTRL-C between blocks.
#include "search/keyword_scan.h"

#include <string>

#include "base/letters.h"
#include "base/search_sink.h"
#include "platform/console/console.h"

namespace pwk {

void build_keyword_tables(const Keyword& keyword) {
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

void assign_result_line(std::string& line, std::string_view dir_path, std::string_view name) {
  line.assign(run_state.drive_spec.view());
  line += dir_path;
  line += name;
}

ScanResult file_contains_keyword(const FoundEntry& entry, std::string_view dir_path,
                                 const Keyword& keyword) {
  RunState& rs = run_state;
  // Told of when the failure that has just happened is worth it.
  auto report_if_critical = [&] {
    if (!is_critical_error()) return;
    std::string line;
    assign_result_line(line, dir_path, entry.name);
    rs.sink->file_unreadable({line, entry.name, host_path(entry)}, get_extended_error());
  };
  rs.scan_file = open_for_reading(entry, rs.file_open_mode);
  if (file_status() != 0) {
    report_if_critical();
    return ScanResult::kLacks;
  }
  const BlockScan scan = scan_blocks(
      keyword, rs.scan_buffer,
      [](uint8_t* destination, uint32_t count, uint16_t& error) {
        const uint32_t n = read_block(run_state.scan_file, destination, count);
        error = file_status();
        return n;
      },
      [] {
        run_state.sink->flush_when_due();
        return !ctrl_c_between_blocks();
      });
  if (scan.error != 0) report_if_critical();
  close_file(rs.scan_file);
  if (scan.stopped) return ScanResult::kEndedByUser;
  return scan.holds ? ScanResult::kHolds : ScanResult::kLacks;
}

bool is_critical_error() {
  return is_critical(get_extended_error());
}

bool is_critical(uint16_t error) {
  switch (error) {
    case 32:  // sharing violation
    case 33:  // lock violation
    case 5:   // access denied
    case 65:  // network access denied
      return false;
    default:
      return true;
  }
}

bool ctrl_c_between_blocks() {
  constexpr uint8_t kCtrlC = 3;
  return key_waiting() && read_key() == kCtrlC;
}

}  // namespace pwk
