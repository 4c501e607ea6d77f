// The dialogs as plain text, for standard error when there is no screen.
#pragma once

#include <string>
#include <string_view>

#include "ui/dialog_catalogue.h"

namespace pwk {

// The dialog's texts on one line: each text where it stands, texts on new positions after a
// blank. Texts below `last_row` are left out; `name` fills the file-name field.
std::string dialog_sentences(const Dialog& dialog, std::string_view name = {},
                             uint8_t last_row = 255);
// The dialog's texts laid out in the rows and columns of its inner area, one line a row,
// without trailing blanks or empty rows.
std::string dialog_rows(const Dialog& dialog);
// Writes "pwk: " and `message` as one line on standard error and marks the run as refused.
void report_refusal(std::string_view message);

}  // namespace pwk
