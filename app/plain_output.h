// Plain output, the front end when standard output is not a terminal: the same command line
// and the same search as on the screen, every hit as its host path on a line of its own, every
// dialog as one line on standard error, and an exit status that tells the outcome (0 listed,
// 1 nothing listed, 2 refused, not read for a limit or a denial, or not written).
#pragma once

#include <string>
#include <string_view>

#include "base/bounded_string.h"
#include "base/search_sink.h"
#include "platform/dos/dos.h"
#include "platform/dos/standard_streams.h"

namespace pwk {

// Standard output as plain output writes it: a reader that has gone ends the run quietly; any
// other failure is told on standard error once, and the run's status is then 2.
class PlainOutput {
 public:
  // Takes what a write of standard output came to.
  void take(OutputState state);
  // Nothing more is to be written: the reader has gone, or writing failed.
  bool ended() const { return reader_gone_ || failed_; }
  bool reader_gone() const { return reader_gone_; }
  // The exit status of a run that ends now with `code`, once what waits has been written.
  int finish(int code);

 private:
  bool reader_gone_ = false;
  bool failed_ = false;
};

class PlainSink : public SearchSink {
 public:
  // For a search of the drive `drive_spec`, which the critical-file line names; each path ends
  // with NUL when `nul_after_path`, else with a newline. With `no_messages` nothing is said of
  // the files and folders that cannot be read, and the status is what it would be all the same.
  PlainSink(PlainOutput& output, const BoundedString<2>& drive_spec, bool nul_after_path,
            bool no_messages)
      : output_(output),
        drive_spec_(drive_spec),
        path_end_(nul_after_path ? '\0' : '\n'),
        no_messages_(no_messages) {}

  bool file_found(const ReportedFile& file) override;
  // The critical-file line; for a file or folder that the limits of the process kept from being
  // read, what the host calls the limit instead, and the run's status is then 2.
  void file_unreadable(const ReportedFile& file, uint16_t error) override;
  // What the host calls the denial or the lock, as grep and find name a file or folder they may
  // not read; the run's status is then 2.
  void access_denied(const ReportedFile& file, uint16_t error) override;
  void flush_when_due() override;
  // No key ever comes without a screen: the search stops only when nothing more can be
  // written.
  bool stop_requested() override { return output_.ended(); }
  bool stop_requested_between_blocks() override { return output_.ended(); }

  // The exit status of the search that has ended: 0 when a file was listed, 1 when none, 2 when
  // a file or folder could not be read for a limit of the process or a denial, or the output
  // could not be written; 0 when the reader went away.
  int exit_status() const;

 private:
  // The line that names the file or folder `file` with the host's words `why`.
  void tell_not_read(const ReportedFile& file, std::string_view why);

  PlainOutput& output_;
  const BoundedString<2> drive_spec_;
  const char path_end_;
  const bool no_messages_;
  std::string line_;  // the line of every hit, reused
  bool anything_found_ = false;
  bool search_incomplete_ = false;  // a file or folder could not be read for a limit or a denial
};

// The line that ends a run for want of memory.
inline constexpr std::string_view kOutOfMemory = "pwk: cannot go on: Cannot allocate memory";

// Runs the whole program with plain output over `dos`; gives the exit status.
int run_plain(DosServices& dos);

}  // namespace pwk
