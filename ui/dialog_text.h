// The dialogs as plain text, for the lines that stand for them when there is no screen.
#pragma once

#include <string>
#include <string_view>

#include "ui/dialog_catalogue.h"

namespace pwk {

// The dialog's texts on one line: each text where it stands, texts on new positions after a
// blank. Texts below `last_row` are left out; `drive_spec` and `name` fill the drive and the
// file-name field.
std::string dialog_sentences(const Dialog& dialog, std::string_view drive_spec = {},
                             std::string_view name = {}, uint8_t last_row = 255);
// The dialog's texts laid out in the rows and columns of its inner area, one line a row,
// without trailing blanks or empty rows; its fields empty.
std::string dialog_rows(const Dialog& dialog);

}  // namespace pwk
