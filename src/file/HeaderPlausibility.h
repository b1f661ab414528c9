// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file's binary header looks like a SEG-Y binary header at all. A
// file that is not SEG-Y (a text file, a picture, an archive) would otherwise
// be refused for whichever of its words the opening checks first ("sample
// format code 28478 is not supported"), which tells the user nothing. A
// header is taken as no SEG-Y header only when every one of the counts that
// any SEG-Y writer fills is implausible: the sample format code (bytes
// 3225-3226) is none the reader knows, the sample count (3221-3222) and the
// interval (3217-3218, microseconds) are 0 or beyond what a survey records,
// and the revision (3501-3502) is none that was ever published. An unknown
// format code alone refuses the file anyway, so no file that opens is ever
// refused by this judgement: only the words of the refusal change.
#pragma once

#include <string>

#include "format/SegyLayout.h"

namespace segy {

// Beyond this, a 16-bit sample count or interval (microseconds) is taken as
// implausible: two bytes of ASCII or EBCDIC text (0x20 or more each) read as
// at least 8224.
inline constexpr unsigned kPlausibleBinaryWordLimit = 8192;

// Empty when the header is plausible on at least one count; otherwise the
// technical detail, e.g. "binary header: sample format code 28478 (bytes
// 3225-3226), sample count 25956 (3221-3222), interval 8224 us (3217-3218),
// revision bytes 0x74 0x65 (3501-3502)". `host` is the header in host byte
// order, `stored` as it was read (for the revision's two bytes).
std::string ImplausibleBinaryHeader(const SegyBinaryHeaderType& host, const SegyBinaryHeaderType& stored);

} // namespace segy
