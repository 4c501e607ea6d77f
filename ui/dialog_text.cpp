// Dialog texts joined into lines.
#include "ui/dialog_text.h"

#include <map>

namespace pwk {
namespace {

// A field ignores the entry's own words. The result is a view into the catalogue or the caller's
// argument, so it must not outlive either.
std::string_view text_of(const DialogText& text, std::string_view drive_spec,
                         std::string_view name) {
  switch (text.field) {
    case DialogField::kDriveSpec:
      return drive_spec;
    case DialogField::kFileName:
      return name;
    case DialogField::kNone:
      break;
  }
  return text.text;
}

}  // namespace

std::string dialog_sentences(const Dialog& dialog, std::string_view drive_spec,
                             std::string_view name, uint8_t last_row) {
  std::string line;
  for (const DialogText& text : dialog.texts) {
    std::string_view words = text_of(text, drive_spec, name);
    if (text.column != 0) {
      // Stops at the first text that is too low, which also drops the column 0 texts behind it; a
      // limit therefore suits dialogs listed from top to bottom.
      if (text.row > last_row) break;
      if (!line.empty() && line.back() != ' ' && !words.starts_with(' ')) line += ' ';
    }
    line += words;
  }
  // On a line of blanks the search gives npos and everything is erased; the next search then gives
  // npos + 1 = 0, which is harmless on an empty string.
  line.erase(0, line.find_first_not_of(' '));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::string dialog_rows(const Dialog& dialog) {
  std::map<int, std::string> rows;
  int row = 1;
  std::size_t column = 1;
  for (const DialogText& text : dialog.texts) {
    if (text.column != 0) {
      row = text.row;
      column = text.column;
    }
    // The map sorts by row, so texts may arrive in any order, and rows without text never get an
    // entry.
    std::string& line = rows[row];
    std::string_view words = text_of(text, {}, {});
    // Padding comes first because replace throws when its start lies beyond the end. "  PWK" at
    // column 15 needs 14 + 5 = 19 cells.
    if (line.size() < column - 1 + words.size()) line.resize(column - 1 + words.size(), ' ');
    line.replace(column - 1, words.size(), words);
    column += words.size();
  }
  std::string out;
  std::size_t indent = std::string::npos;
  // A blank row yields npos and so cannot lower the common indent.
  for (auto& [number, line] : rows) indent = std::min(indent, line.find_first_not_of(' '));
  for (auto& [number, line] : rows) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line.substr(std::min(indent, line.size())) + "\n";
  }
  return out;
}

}  // namespace pwk
