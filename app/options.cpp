// The options before the DOS parameters, and the answers to --help, --version, --drives and an
// option pwk does not know.
#include "app/options.h"

#include "app/plain_output.h"
#include "base/visible_text.h"
#include "platform/dos/dos.h"
#include "platform/dos/standard_streams.h"
#include "ui/dialog_catalogue.h"
#include "ui/dialog_text.h"

namespace pwk {
namespace {

// What --help adds to the usage screen's text: how the program is used on this machine.
constexpr std::string_view kHostHelp = R"(
On this machine:
  pwk [-0] [-s] [--images] [--] PATTERN [/KEYWORD | //]
  pwk [-0] [-s] [--images] [--] /KEYWORD
  -0, --print0   end each path with a NUL, not a newline, when the output is no
                 terminal (for xargs -0)
  -s, --no-messages
                 when the output is no terminal, name no file or folder that
                 cannot be read; the status stays what it would be
  --images       search the disk images met (of every kind a drive reads) as
                 folders too: DISK.IMG, or DISK.IMG@1, ... for its partitions
  --             end the options: the next parameter is the pattern
  -h, --help     this text;  -V, --version  the version
  --drives       list the drives set and what each holds: the folder, or the
                 disk image's kind, partitions, file system, label and size
The options come first; a file pattern beginning with - is written \-NAME.

Drives are folders or disk images: PWK_DRIVE_D=/mnt/data makes /mnt/data drive
D:, for any letter A to Z, and PWK_DRIVE_A=disk.img the disk image disk.img, of
a kind known by its content: a FAT floppy or hard disk (disk.img@2 for its
partition 2), a CD image (ISO 9660), or the disk in a VHD, VHDX, VMDK or qcow2.
With no PWK_DRIVE_ variable set, C: is / and the other letters are no drives, so
pwk '*.TXT' walks the whole machine. With any set, only the letters set are
drives.
  PWK            extensions the keyword search never opens, as in PWK='EXE;COM'
  PWK_THREADS    threads that read files in a keyword search (1 to 64)
  NO_COLOR       when set and not empty, the screen is drawn without colours
When the output is not a terminal, each file found is written as its path on a
line of its own, and each file or folder that cannot be read is named on
standard error; the status is 0 when a file was listed, 1 when none, 2 when the
command line or the drive was refused or a file or folder was denied.

More in the manual page: man pwk
)";

// Written as it stands, so it carries its own newline.
constexpr std::string_view kVersion = "pwk 2.3\n";

// The whole parameter must be "--"; one that merely begins so, as "--images", ends nothing.
bool ends_options(const std::string& parameter) {
  return parameter == "--";
}

// Compares the whole parameter, so short options cannot be joined: "-0s" matches no option and
// becomes the file pattern.
bool asks_for_nul(const std::string& parameter) {
  return parameter == "-0" || parameter == "--print0";
}

bool asks_for_no_messages(const std::string& parameter) {
  return parameter == "-s" || parameter == "--no-messages";
}

bool asks_for_images(const std::string& parameter) {
  return parameter == "--images";
}

// A long option that pwk does not know, rather than a file pattern: "--" and a name. --help,
// --version and --drives are pwk's own, file patterns where they are not alone.
bool is_unknown_option(const std::string& parameter) {
  // Meant for the first parameter that read_options left over. Given "--images" or "--" it would
  // answer true, but those have been taken by then.
  return parameter.starts_with("--") && parameter != "--help" && parameter != "--version" &&
         parameter != "--drives";
}

// Each drive set, a line that names its folder or image file, then what it holds, indented;
// the control characters of names and labels escaped. 0 when every drive listed can be read.
int list_drives() {
  // The list is gathered here and written at the end, so the messages to standard error below go
  // out before it.
  std::string text;
  bool any = false, all_ready = true;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const DriveReport report = drive_report(letter);
    // No lines means that the letter is not set; it is passed over and does not count against the
    // status.
    if (report.lines.empty()) continue;
    any = true;
    // Once one drive is not ready this stays false, whatever the later letters report.
    all_ready = all_ready && report.ready;
    for (std::size_t i = 0; i < report.lines.size(); ++i) {
      text += i == 0 ? "" : "   ";
      text += visible_text(report.lines[i]);
      text += '\n';
    }
  }
  for (const std::string& name : ignored_drive_settings()) {
    write_error_line("pwk: " + name +
                     " is ignored: a drive is set by PWK_DRIVE_ and one capital letter A to Z");
  }
  if (!any) write_error_line("pwk: no drive is set: every PWK_DRIVE_ variable set is empty");
  write_standard_output(text);
  // `any` is needed as well: with no drive set, all_ready still has its initial true, and the
  // status must be 1.
  return any && all_ready ? 0 : 1;
}

}  // namespace

InformationRequest information_request() {
  // These words count only when they stand alone. In "--help /CASH" there are two parameters, so
  // "--help" goes on as the file pattern.
  if (param_count() == 1) {
    const std::string only = param_text(1);
    if (only == "--help" || only == "-h") return InformationRequest::kUsage;
    if (only == "--version" || only == "-V") return InformationRequest::kVersion;
    if (only == "--drives") return InformationRequest::kDrives;
  }
  const Parameters parameters = read_options();
  // Looks at the last option taken, as a "--" can only be that one. The test for more than 0 comes
  // first because parameters count from 1. With "-- --images" one option is taken and it is "--",
  // so "--images" is a pattern and not refused.
  const bool options_ended =
      parameters.options_taken > 0 && ends_options(param_text(parameters.options_taken));
  // After "-0 --foo" the first parameter left is "--foo", which is refused; "-x" has a single dash
  // and passes as a pattern.
  if (!options_ended && parameters.count() > 0 && is_unknown_option(parameters.text(1)))
    return InformationRequest::kUnknownOption;
  return InformationRequest::kNone;
}

int answer_information_request(InformationRequest request) {
  switch (request) {
    case InformationRequest::kUsage:
      write_standard_output(dialog_rows(usage_screen) + std::string(kHostHelp));
      break;
    case InformationRequest::kVersion:
      write_standard_output(kVersion);
      break;
    case InformationRequest::kDrives:
      // finish flushes the list and keeps its status of 0 or 1, but gives 2 when the output could
      // not be written.
      return PlainOutput().finish(list_drives());
    case InformationRequest::kUnknownOption:
      // Reads the options anew: text(1) is then the same parameter that information_request
      // refused.
      write_error_line("pwk: unknown option " + read_options().text(1) +
                       " (a file pattern beginning with - is written \\-NAME)");
      // Returns without finish, as nothing was written to standard output that would need a flush.
      return 2;
    case InformationRequest::kNone:
      break;
  }
  return PlainOutput().finish(0);
}

// Keeps no state between calls, so information_request, the refusal and the search can each call
// it and get the same result.
Parameters read_options() {
  Parameters parameters;
  while (parameters.options_taken < param_count()) {
    const std::string option = param_text(parameters.options_taken + 1);
    if (!ends_options(option) && !asks_for_nul(option) && !asks_for_no_messages(option) &&
        !asks_for_images(option)) {
      // The first parameter that is no option ends the reading, so the "-0" in "*.TXT -0" stays a
      // DOS parameter.
      break;
    }
    // Counted before the break below, so that the closing "--" is skipped too. "-0 -- -- /CASH"
    // takes two options and leaves the second "--" as the pattern and "/CASH" as the keyword.
    ++parameters.options_taken;
    if (ends_options(option)) break;
    if (asks_for_nul(option)) parameters.nul_after_path = true;
    if (asks_for_no_messages(option)) parameters.no_messages = true;
    if (asks_for_images(option)) parameters.images = true;
  }
  return parameters;
}

void apply_options(const Parameters& parameters) {
  // Only ever turns the search of images on, so it has to run before the search begins.
  if (parameters.images) search_images_as_folders();
}

int Parameters::count() const {
  // Not below 0 for what read_options returns, since its loop stops at param_count().
  return param_count() - options_taken;
}

std::string Parameters::text(int n) const {
  // With two options taken, text(1) is parameter 3. Without the test, text(0) would give back the
  // last option as if it were a DOS parameter.
  return n >= 1 ? param_text(n + options_taken) : "";
}

}  // namespace pwk
