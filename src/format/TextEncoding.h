// SPDX-License-Identifier: GPL-3.0-or-later
// EBCDIC <-> ASCII translation of SEG-Y text headers.
//
// Both tables are 256 bytes, indexed by the unsigned byte value. They are not
// inverse to each other: every byte without a printable counterpart becomes a
// full stop. Printable characters follow IBM code page 1047, except that the
// vertical bar is EBCDIC 6A both ways and the grave accent maps to 7D.
#pragma once

#include <array>

extern const std::array<unsigned char, 256> EBCDIC_translate_ASCII;
extern const std::array<unsigned char, 256> ASCII_translate_EBCDIC;

// In place; a length of zero or less does nothing.
void EBCDIC_to_ASCII(int buf_length, char* buf_addr);
void ASCII_to_EBCDIC(int buf_length, char* buf_addr);
