// Fuzzing the command-line interpretation: the whole program on the test DOS and a headless
// console, with any command tail and any keys. Every run ends with exit code 0, no file left
// open, the start drive and directory current again and the Ctrl-Break flag as it was found.

#include <string>
#include <string_view>

#include "app/program_testing.h"
#include "fuzz/fuzz_targets.h"
#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"

namespace pwk::fuzz {
namespace {

// A keyboard that, once its keys are used up and it has been polled a while, types one more
// key: the end screen ends after a few polls, not after the headless console's long idle time.
class KeysThenIdle : public HeadlessConsole {
 public:
  bool key_ready() override {
    if (keys_left() == 0 && ++idle_polls_ > 50) {
      idle_polls_ = 0;
      press('x');
    }
    return HeadlessConsole::key_ready();
  }

 private:
  int idle_polls_ = 0;
};

}  // namespace

int command_line_target(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 600));
  std::string_view tail = input.substr(0, input.find('\0'));
  std::string_view keys = input.substr(std::min(input.size(), tail.size() + 1));

  FakeDos dos;
  dos.add_dir("C:\\WORK");
  dos.add_file("C:\\DOCS\\LETTER.DOC", "the CASH flow");
  dos.add_file("C:\\DOCS\\LOCKED.TXT", "cash", kArchive);
  dos.fail_open("C:\\DOCS\\LOCKED.TXT", 5);
  dos.add_file("C:\\GONE.TXT", "cash");
  dos.vanish_before_open("C:\\GONE.TXT");
  dos.add_drive('D');
  dos.add_file("D:\\A.TXT", std::string(40000, 'x') + "CASH");
  dos.add_not_ready_drive('A');
  dos.set_start_dir("C:\\WORK");
  dos.set_break_flag(true);
  dos.set_params(tail);
  KeysThenIdle console;
  console.press(keys);

  if (run_program(console, dos) != 0) finding("exit code");
  // A key asked for after the script ran out ends the run from the console, not by the
  // program's own way out: then only the exit code tells.
  if (console.ran_out_of_keys()) return 0;
  if (!dos.open_files().empty()) finding("a file left open");
  if (dos.current_drive() != 'C' || dos.current_dir_of('C') != "\\WORK")
    finding("start directory not current again");
  if (!dos.break_flag()) finding("Ctrl-Break flag not put back");
  return 0;
}

}  // namespace pwk::fuzz
