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
  // The failure that has just happened, told of when it is worth it or a denial.
  auto report_failure = [&] {
    const bool critical = is_critical_error();
    const uint16_t error = get_extended_error();
    if (!critical && !is_denial(error)) return;
    std::string line;
    assign_result_line(line, plan.drive_spec, dir_path, entry.name);
    const std::string path = host_path(entry);
    const ReportedFile file{line, entry.name, path};
    if (critical) {
      sink.file_unreadable(file, error);
    } else {
      sink.access_denied(file, error);
    }
  };
  const int scan_file = open_for_reading(entry);
  if (file_status() != 0) {
    report_failure();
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
  if (scan.error != 0) report_failure();
  close_file(scan_file);
  if (scan.stopped) return ScanResult::kStopped;
  return scan.holds ? ScanResult::kHolds : ScanResult::kLacks;
}

bool is_critical_error() {
  return is_critical(get_extended_error());
}

// A lock or a denial is passed over in silence, and so is an entry that has changed since it was
// listed.
bool is_critical(uint16_t error) {
  return !is_denial(error) && error != kErrorNoLongerListed;
}

bool is_denial(uint16_t error) {
  switch (error) {
    case kErrorSharingViolation:
    case kErrorLockViolation:
    case kErrorAccessDenied:
    case kErrorNetworkAccessDenied:
      return true;
    default:
      return false;
  }
}

}  // namespace pwk
