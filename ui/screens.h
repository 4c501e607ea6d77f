// The fixed screens: the main screen, the information panel, the usage screen and the dialogs.
#pragma once

#include <string_view>

#include "base/bounded_string.h"

namespace pwk {

// Shown on the main screen and under every dialog that ends the program (at most 36 characters).
extern const std::string_view sign_off_line;

void draw_main_screen();
// The panel shows the search drive `drive_spec` as typed, its disk figures, and the pattern and
// the keyword as given, each character as its glyph.
void show_search_info(const BoundedString<2>& drive_spec, const FileSpec& file_spec,
                      const Keyword& keyword);
[[noreturn]] void show_usage();
void show_drive_unreachable(const BoundedString<2>& drive_spec);
void show_media_not_ready();
[[noreturn]] void show_keyword_too_short();
[[noreturn]] void show_bad_mask();
[[noreturn]] void show_missing_slash();
// The critical-file dialog of the file `name` on the drive `drive_spec`, until ENTER.
void show_critical_file(std::string_view name, const BoundedString<2>& drive_spec);

}  // namespace pwk
