// The host's options, given before the DOS parameters: the usage text and the version, paths
// ended by NUL, messages left out, disk images searched as folders, and "--" that ends the
// options.
#pragma once

#include <string>

namespace pwk {

// What a command line asks for in place of a search.
enum class InformationRequest { kNone, kUsage, kVersion, kDrives, kUnknownOption };

// The parameters of the command line: the host's options first, then the DOS parameters.
struct Parameters {
  int options_taken = 0;        // leading parameters that were the host's options
  bool nul_after_path = false;  // plain output ends each path with NUL, not a newline
  bool no_messages = false;     // plain output says nothing of what cannot be read
  bool images = false;          // the disk images met are searched as folders too
  // The DOS parameters: those after the options.
  int count() const;
  std::string text(int n) const;  // 1-based
};

// The usage text for "--help" or "-h", the version for "--version" or "-V", the list of drives
// for "--drives", when that is the only parameter; the refusal of a leading parameter that
// begins with "--" and is no option of pwk; else none.
InformationRequest information_request();
// Writes what `request` asks for, the texts to standard output and the refusal to standard
// error; gives the exit status: for the list of drives 0 when every drive listed can be read,
// 1 when one cannot or none is set.
int answer_information_request(InformationRequest request);

// Takes the leading options, "-0" or "--print0", "-s" or "--no-messages", "--images" and a
// closing "--".
Parameters read_options();

// Hands the options that the DOS services act on to them: the images searched as folders.
void apply_options(const Parameters& parameters);

}  // namespace pwk
