// Plain output, when standard output is not a terminal: every hit as its host path on a line of
// its own, every message as one line on standard error, and an exit status that tells the
// outcome (0 listed, 1 nothing listed, 2 refused or not written).
#pragma once

#include <string>
#include <string_view>

#include "base/search_sink.h"
#include "platform/dos/dos.h"
#include "platform/dos/standard_streams.h"

namespace pwk {

class PlainSink : public SearchSink {
 public:
  bool file_found(const ReportedFile& file) override;
  // The critical-file line; for a file or folder that the limits of the process kept from being
  // read, what the host calls the limit instead, and the run's status is then 2.
  void file_unreadable(const ReportedFile& file, uint16_t error) override;
  void flush_when_due() override;

 private:
  std::string line_;  // the line of every hit, reused
};

// The line that ends a run for want of memory.
inline constexpr std::string_view kOutOfMemory = "pwk: cannot go on: Cannot allocate memory";

// Runs the whole program with plain output over `dos`; gives the exit status.
int run_plain(DosServices& dos);
// What a write of standard output means for the run: a reader that has gone ends it quietly;
// any other failure is told on standard error once and ends it with status 2.
void take_output_state(OutputState state);
// The exit status of a plain run that ended with `code`, once what waits has been written.
int finish_plain_output(int code);

}  // namespace pwk
