// The names of an ISO 9660 volume's files: the DOS name a CD-ROM driver showed for a record's
// identifier, the Joliet identifiers in UCS-2, and the test a long name passes before it stands
// for the host name of a file.
#pragma once

#include <string>
#include <string_view>

namespace pwk {

// The name DOS shows for the identifier of a record: its bytes up to the ";" of the version,
// without one trailing dot ("README.;1" is README, "LOAN.DOC;1" LOAN.DOC), in the case they
// are recorded in. A level 2 or 3 identifier longer than 8.3 stands whole. Empty for an
// identifier of a version or dots alone, which no DOS path could name.
std::string dos_name_of_identifier(std::string_view identifier);

// A Joliet identifier (UCS-2 or UTF-16, most significant byte first) in UTF-8, up to the ";"
// of its version; empty when it is an odd number of bytes or holds a lone surrogate.
std::string utf8_of_joliet(std::string_view identifier);

// Whether `name` may stand for a file's host name: valid UTF-8 of one to 255 bytes, neither
// "." nor "..", without a control character (C0, DEL or C1), "/" or "\".
bool is_host_name(std::string_view name);

}  // namespace pwk
