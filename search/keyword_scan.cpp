// The keyword scan of one file: blocks of 32,768 bytes with the keyword's overlap carried from
// one block to the next, failed opens and reads, and the sink asked between blocks.
#include "search/keyword_scan.h"

#include <string>

#include "platform/dos/dos_path.h"

namespace pwk {

void assign_result_line(std::string& line, const BoundedString<2>& drive_spec,
                        std::string_view dir_path, std::string_view name) {
  line.assign(drive_spec.view());
  line += dir_path;
  line += name;
}

ScanResult file_contains_keyword(const SearchPlan& plan, const FoundEntry& entry,
                                 std::string_view dir_path, ScanBuffer& buffer, SearchSink& sink) {
  // Told of when the failure that has just happened is worth it.
  auto report_if_critical = [&] {
    if (!is_critical_error()) return;
    std::string line;
    assign_result_line(line, plan.drive_spec, dir_path, entry.name);
    sink.file_unreadable({line, entry.name, host_path(entry)}, get_extended_error());
  };
  const int scan_file = open_for_reading(entry);
  if (file_status() != 0) {
    report_if_critical();
    return ScanResult::kLacks;
  }
  const BlockScan scan = scan_blocks(
      plan.keyword_tables, buffer,
      [scan_file](uint8_t* destination, uint32_t count, uint16_t& error) {
        const uint32_t n = read_block(scan_file, destination, count);
        error = file_status();
        return n;
      },
      [&sink] {
        sink.flush_when_due();
        return !sink.stop_requested_between_blocks();
      });
  if (scan.error != 0) report_if_critical();
  close_file(scan_file);
  if (scan.stopped) return ScanResult::kStopped;
  return scan.holds ? ScanResult::kHolds : ScanResult::kLacks;
}

bool is_critical_error() {
  return is_critical(get_extended_error());
}

// A lock or a denial is passed over in silence.
bool is_critical(uint16_t error) {
  switch (error) {
    case kErrorSharingViolation:
    case kErrorLockViolation:
    case kErrorAccessDenied:
    case kErrorNetworkAccessDenied:
      return false;
    default:
      return true;
  }
}

}  // namespace pwk
