// The fixed screens and dialogs. (Placeholder until built.)
#include "ui/screens.h"

#include "app/program.h"

namespace pwk {

const std::string_view sign_off_line = "Pathwhisker 2.3";
void draw_main_screen() {}
void show_search_info(const BoundedString<255>&, const BoundedString<16>&) {}
void show_usage() { restore_and_exit(); }
void show_drive_unreachable() {}
void show_media_not_ready() {}
void show_keyword_too_short() { restore_and_exit(); }
void show_bad_mask() { restore_and_exit(); }
void show_missing_slash() { restore_and_exit(); }
void show_critical_file(std::string_view) {}

}  // namespace pwk
