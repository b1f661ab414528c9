// SPDX-License-Identifier: GPL-3.0-or-later
// Telling text from binary data, and EBCDIC text from ASCII text, by what the
// bytes hold rather than by where they are.
#pragma once

#include <cstddef>

namespace segy {

// Bytes in one SEG-Y text block: the file header's text and every extended
// text block after the binary header are 40 lines of 80 characters.
constexpr int kTextBlockBytes = 3200;

// True when at least 90 % of the n bytes are printable characters of one
// character set, ASCII (with tab, LF and CR) or EBCDIC (with the line
// controls NL, LF and CR). Sample data almost never does this; zero bytes
// do not count as text.
bool ReadsAsText(const char* bytes, size_t n);

// True when the bytes hold the stanza ((SEG: EndText)) that ends the extended
// text blocks of a SEG-Y revision 1 or 2 file, in ASCII or EBCDIC, with any
// letter case and any spaces inside it.
bool HoldsEndTextStanza(const char* bytes, size_t n);

// True when the n bytes (a 3200-byte record, or its start) begin with a
// stanza header line, ((organisation: name)), in ASCII or EBCDIC, any spaces
// inside it: the start of a revision 2 extended text block or data trailer.
// Only the first 80-byte line is looked at; a trace header's first bytes
// (its sequence numbers) would have to spell such a line to be taken for one.
bool BeginsStanza(const char* bytes, size_t n);

// True when more of the n bytes are EBCDIC letters and digits (81-89, 91-99,
// A2-A9, C1-C9, D1-D9, E2-E9, F0-F9 hexadecimal) than ASCII letters and
// digits. A UTF-8 degree sign in an ASCII header does not make it EBCDIC.
// The count alone decides: those EBCDIC bytes are all 0x81 and above, so a
// text that reads as EBCDIC always holds a byte of 0x80 or above, and no
// separate test for such a byte is made.
bool ReadsAsEbcdic(const char* bytes, size_t n);

} // namespace segy
