// The search: set-up, the recursive directory walks with their file tests, and the result list.
#include "search/walk.h"

#include "app/run_state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "search/exclusions.h"
#include "search/keyword_scan.h"
#include "search/mask.h"
#include "search/search_sink.h"
#include "ui/box.h"
#include "ui/end_screen.h"

namespace pwk {
namespace {

constexpr uint8_t kNamesSearch = kReadOnly | kHidden | kSystem | kDirectory | kArchive;  // 37h
constexpr uint8_t kContentsSearch = kHidden | kDirectory | kArchive;                     // 32h

bool is_dot_entry(const std::string& name) {
  return name == "." || name == "..";
}

// The line is built in the same text for every hit, so that listing a hit allocates nothing once
// the text has grown to the longest line.
void report_hit(const std::string& directory, const std::string& name) {
  static std::string line;
  line.assign(run_state.drive_spec.view());
  line += directory;
  line += name;
  run_state.nothing_found = false;
  run_state.sink->file_found(line);
}

// The file tests of the keyword walk; the first that fails drops the file. Each test only drops
// files and none has an effect, so the two tests of the name come before the two that need the
// file's status: the answer is the same, and a file whose name fails is never asked its status.
bool passes_content_tests(const FoundEntry& entry, const BoundedString<12>& file_mask,
                          const std::string& directory, const BoundedString<16>& keyword) {
  if (run_state.excluded_count != 0 && !extension_allowed(run_state.split_ext)) return false;
  if (!run_state.match_all && !name_matches(file_mask, entry.name)) return false;
  if (entry.attribute(kReadOnly)) return false;
  if (entry.size() < run_state.key_len) return false;
  return file_contains_keyword(directory, entry.name, keyword);
}

}  // namespace

void run_search(BoundedString<255>& file_spec, BoundedString<16> keyword) {
  draw_box(6, 9, 75, 21, kWhite, kBlack, kLightCyan, kMagenta);
  run_state.key_len = static_cast<uint16_t>(keyword.size());
  run_state.key_len_minus_1 = static_cast<uint16_t>(run_state.key_len - 1);
  run_state.carry_base = static_cast<uint16_t>(32770 - run_state.key_len);
  file_spec.assign(upcase_copy(file_spec));

  // The start directory is everything up to the last backslash; the rest is the mask.
  std::string dir_path(1, file_spec[0]);
  file_spec.erase(0, 1);
  for (std::size_t slash; (slash = file_spec.view().find('\\')) != std::string_view::npos;) {
    dir_path += file_spec.view().substr(0, slash + 1);
    file_spec.erase(0, slash + 1);
  }
  BoundedString<12> file_mask(file_spec.view());
  run_state.match_all = file_spec == "*.*";
  if (!run_state.match_all) compile_mask(file_mask);
  run_state.nothing_found = true;

  if (keyword.empty()) {
    walk_names(file_mask, dir_path);
    return;
  }
  keyword.assign(upcase_copy(keyword));
  build_keyword_tables(keyword);
  walk_contents(file_mask, dir_path, keyword);
}

// Directories and result lines are as long as the host's paths: a cut path would name another
// place than the one found.
void walk_names(const BoundedString<12>& file_mask, std::string directory) {
  FoundEntry entry;
  for (uint16_t status = find_first(directory + "*.*", kNamesSearch, entry); status == 0;
       status = find_next(entry)) {
    if (entry.attribute(kDirectory)) {
      if (!is_dot_entry(entry.name)) walk_names(file_mask, directory + entry.name + "\\");
    } else if (run_state.match_all || name_matches(file_mask, entry.name)) {
      report_hit(directory, entry.name);
    }
  }
}

void walk_contents(const BoundedString<12>& file_mask, std::string directory,
                   const BoundedString<16>& keyword) {
  FoundEntry entry;
  for (uint16_t status = find_first(directory + "*.*", kContentsSearch, entry); status == 0;
       status = find_next(entry)) {
    run_state.split_ext = name_extension(entry.name);
    if (entry.attribute(kDirectory)) {
      if (!is_dot_entry(entry.name))
        walk_contents(file_mask, directory + entry.name + "\\", keyword);
    } else if (passes_content_tests(entry, file_mask, directory, keyword)) {
      report_hit(directory, entry.name);
    }
  }
}

void list_result(std::string_view line) {
  run_state.nothing_found = false;
  if (run_state.lines_since_pause == 10) {
    run_state.lines_since_pause = 0;
    set_foreground(kLightGreen);
    write_text("Hit the space bar to continue or CTRL-C to exit.");
    set_foreground(kWhite);
    if (read_key() == 3) end_screen_aborted();
    move_cursor(1, cursor_row());
    clear_to_eol();
  }
  ++run_state.lines_since_pause;
  write_glyphs(line);
  write_line_break();
}

std::string upcase_copy(std::string_view text) {
  std::string copy(text);
  for (char& c : copy)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return copy;
}

}  // namespace pwk
