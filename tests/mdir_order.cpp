// What mdir lists of a FAT image, in the order the walk meets its files.
#include "tests/mdir_order.h"

#include <cctype>
#include <functional>
#include <map>
#include <sstream>

#include "platform/dos/disk/image_tools_testing.h"

namespace pwk {

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

namespace {

// One entry as mdir -/ -a lists it: the DOS path in 8.3 names and the path of long names.
struct Listed {
  std::string dos_path;   // "\LETTERS\LOAN.DOC"
  std::string long_path;  // "/Letters/Loan.doc"
  bool directory;
};

}  // namespace

// From mdir -/ -a, which lists each directory whole before those below it: an entry's line holds
// its 8.3 name (name and extension apart), its size or <DIR>, the date, the time and, after two
// blanks, its long name if it has one.
Lines walk_order(const std::string& image, bool with_long_paths) {
  std::map<std::string, std::vector<Listed>> directories;  // by long path: "" the root
  std::map<std::string, std::string> dos_of = {{"", ""}};
  std::string directory;
  for (const std::string& text : lines_of(must_run({"mdir", "-/", "-a", "-i", image, "::"}))) {
    if (text.starts_with("Directory for ::/")) {
      directory = text.substr(17);
      if (!directory.empty()) directory = "/" + directory;
      continue;
    }
    std::istringstream words(text);
    std::vector<std::string> fields;
    for (std::string word; words >> word && fields.size() < 5;) fields.push_back(word);
    std::size_t size_at = 1;
    while (size_at < fields.size() && fields[size_at] != "<DIR>" &&
           !std::isdigit(static_cast<unsigned char>(fields[size_at][0]))) {
      ++size_at;
    }
    if (fields.size() < 3 || size_at > 2 || size_at + 2 >= fields.size() ||
        fields[size_at + 1].size() != 10 || fields[size_at + 1][4] != '-') {
      continue;
    }
    const std::string shown = size_at == 2 ? fields[0] + "." + fields[1] : fields[0];
    if (shown == "." || shown == "..") continue;
    const std::string time = fields[size_at + 2];
    const std::size_t after_time = text.find(time, text.find(fields[size_at + 1])) + time.size();
    const std::string long_name =
        after_time + 2 < text.size() ? text.substr(after_time + 2) : shown;
    const bool is_directory = fields[size_at] == "<DIR>";
    Listed entry{dos_of[directory] + "\\" + upper_ascii(shown), directory + "/" + long_name,
                 is_directory};
    if (is_directory) dos_of[entry.long_path] = entry.dos_path;
    directories[directory].push_back(entry);
  }
  Lines order;
  std::function<void(const std::string&)> walk = [&](const std::string& at) {
    for (const Listed& entry : directories[at]) {
      if (entry.directory) {
        walk(entry.long_path);
      } else {
        order.push_back(with_long_paths ? entry.long_path : entry.dos_path);
      }
    }
  };
  walk("");
  return order;
}

}  // namespace pwk
