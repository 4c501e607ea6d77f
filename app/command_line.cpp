// The command line: the three forms of parameters, the keyword rule, the drive and its check.
#include "app/command_line.h"

#include <string>

#include "app/options.h"
#include "base/run_state.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "platform/shared/cp437.h"
#include "search/walk.h"
#include "ui/dialog_text.h"
#include "ui/prompt.h"
#include "ui/result_list.h"
#include "ui/screens.h"
#include "ui/way_out.h"

namespace pwk {
namespace {

// A keyword of two slashes asks for the keyword on screen; any other shorter than two
// characters ends the run.
void apply_keyword_rule(Keyword& keyword) {
  if (keyword == "/") {
    if (run_state.plain_output) {
      report_refusal("The search string prompt needs a terminal: put the keyword after the slash.");
      restore_and_exit();
    }
    prompt_keyword(keyword);
  } else if (host_characters(keyword) < 2) {
    show_keyword_too_short();
  }
}

// In a file pattern a "/" separates the folders as a "\" does, as DOS takes it in paths.
void take_slashes_as_separators(FileSpec& file_spec) {
  for (std::size_t i = 0; i < file_spec.size(); ++i) {
    if (file_spec[i] == '/') file_spec[i] = '\\';
  }
}

// A keyword alone searches the start drive without the drive check. Without a screen, a start
// drive that the host cannot read is told of as the check would tell of it, so that an empty
// listing is not taken for a drive without the keyword; the search runs all the same.
void tell_unreadable_start_drive() {
  if (drive_fault(run_state.drive_spec[0]).empty()) return;
  FoundEntry root;
  const std::string root_files = std::string(run_state.drive_spec.view()) + "\\*.*";
  tell_drive_fault(find_first(root_files, kDirectory, root) == kErrorPathNotFound);
}

BoundedString<2> start_drive() {
  return BoundedString<2>(run_state.start_dir.view().substr(0, 2));
}

// A parameter's first `count` characters, as the user sees them.
std::string first_characters(int parameter, std::size_t count) {
  return std::string(first_host_characters(parameter_text(parameter), count));
}

}  // namespace

SearchEnd read_command_line() {
  FileSpec file_spec(first_characters(1, 255));
  Keyword keyword;
  const bool keyword_first = !file_spec.empty() && file_spec[0] == '/';
  if (parameter_count() == 1 && !keyword_first) {
    select_drive(file_spec, false);
  } else if (parameter_count() == 1) {
    file_spec.assign("\\*.*");
    run_state.drive_spec = start_drive();
    keyword.assign(first_characters(1, 16));
    keyword.erase(0, 1);
    apply_keyword_rule(keyword);
    if (run_state.plain_output) tell_unreadable_start_drive();
    draw_main_screen();
  } else {
    keyword.assign(first_characters(2, 16));
    if (keyword.empty() || keyword[0] != '/') show_missing_slash();
    keyword.erase(0, 1);
    apply_keyword_rule(keyword);
    select_drive(file_spec, true);
  }
  show_search_info(file_spec, keyword);
  open_results_window();
  return run_search(file_spec, keyword);
}

void select_drive(FileSpec& file_spec, bool with_keyword) {
  take_slashes_as_separators(file_spec);
  const std::size_t colon = file_spec.view().find(':');
  if (colon != std::string_view::npos) {
    // With nothing before the colon the drive is "::", which names no drive and so is
    // refused by the drive check.
    run_state.drive_spec.assign(colon == 0 ? "::" : file_spec.view().substr(colon - 1, 1));
    if (colon != 0) run_state.drive_spec.append(':');
    file_spec.erase(0, 2);
  } else {
    run_state.drive_spec = start_drive();
  }
  if (file_spec.empty() || file_spec[0] != '\\') {
    std::string rooted(1, '\\');
    rooted += file_spec.view();
    file_spec.assign(first_host_characters(rooted, 255));
  }
  if (file_spec == "\\") {
    if (!with_keyword) show_bad_mask();
    file_spec.assign("\\*.*");
  }
  check_drive();
  draw_main_screen();
}

void check_drive() {
  const std::string root = std::string(run_state.drive_spec.view()) + "\\";
  if (!set_dir_on_drive(root)) {
    if (get_extended_error() == 3) {
      show_drive_unreachable();
    } else {
      show_media_not_ready();
    }
    restore_start_dir();
    restore_and_exit();
  }
  change_dir(root);
}

}  // namespace pwk
