// The host's options, given before the DOS parameters: the usage text and the version, paths
// ended by NUL, and "--" that ends the options.
#pragma once

#include <string>

namespace pwk {

// What a command line asks for in place of a search.
enum class InformationRequest { kNone, kUsage, kVersion, kUnknownOption };

// The usage text for "--help" or "-h", the version for "--version" or "-V", when that is the
// only parameter; the refusal of a leading parameter that begins with "--" and is no option of
// pwk; else none.
InformationRequest information_request();
// Writes what `request` asks for, the texts to standard output and the refusal to standard
// error; gives the exit status.
int answer_information_request(InformationRequest request);

// Takes the leading options, "-0" or "--print0" and a closing "--", into run_state.
void read_options();
// The DOS parameters: those after the options.
int parameter_count();
std::string parameter_text(int n);  // 1-based

}  // namespace pwk
