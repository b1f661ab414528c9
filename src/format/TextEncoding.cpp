// SPDX-License-Identifier: GPL-3.0-or-later
#include "format/TextEncoding.h"

#include <array>

namespace {

// Every entry starts as the full stop, and the later assignments overwrite it in runs. Anything
// not listed, such as 4B or 8A-90, stays 0x2E, and ReadsAsText's EBCDIC test treats that value as
// having no printable counterpart.
constexpr std::array<unsigned char, 256> MakeEbcdicToAscii() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = 0x2E; // full stop unless listed below
    // Control range passes unchanged, except 30, 31 and 3E.
    for (int i = 0x00; i <= 0x3F; ++i) t[i] = static_cast<unsigned char>(i);
    // This has to come after the identity loop, which would otherwise leave these three bytes
    // unchanged.
    t[0x30] = t[0x31] = t[0x3E] = 0x2E;
    t[0x40] = 0x20;                                             // space
    const unsigned char p4c[] = {0x3C, 0x28, 0x2B, 0x7C, 0x26}; // < ( + | &
    for (int i = 0; i < 5; ++i) t[0x4C + i] = p4c[i];
    const unsigned char p5a[] = {0x21, 0x24, 0x2A, 0x29, 0x3B, 0x5E, 0x2D, 0x2F}; // ! $ * ) ; ^ - /
    for (int i = 0; i < 8; ++i) t[0x5A + i] = p5a[i];
    const unsigned char p6a[] = {0x7C, 0x2C, 0x25, 0x5F, 0x3E, 0x3F}; // | , % _ > ?
    for (int i = 0; i < 6; ++i) t[0x6A + i] = p6a[i];
    const unsigned char p7a[] = {0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22}; // : # @ ' = "
    for (int i = 0; i < 6; ++i) t[0x7A + i] = p7a[i];
    // The letters sit in runs of nine, nine and eight with gaps between them. For example, 0x85
    // gives 0x61 + 4 = 0x65, 'e', and 0x8A to 0x90 keep the full stop.
    for (int i = 0; i < 9; ++i) t[0x81 + i] = static_cast<unsigned char>(0x61 + i);  // a-i
    for (int i = 0; i < 9; ++i) t[0x91 + i] = static_cast<unsigned char>(0x6A + i);  // j-r
    t[0xA1] = 0x7E;                                                                  // ~
    for (int i = 0; i < 8; ++i) t[0xA2 + i] = static_cast<unsigned char>(0x73 + i);  // s-z
    t[0xAD] = 0x5B;                                                                  // [
    t[0xBD] = 0x5D;                                                                  // ]
    t[0xC0] = 0x7B;                                                                  // {
    for (int i = 0; i < 9; ++i) t[0xC1 + i] = static_cast<unsigned char>(0x41 + i);  // A-I
    t[0xD0] = 0x7D;                                                                  // }
    for (int i = 0; i < 9; ++i) t[0xD1 + i] = static_cast<unsigned char>(0x4A + i);  // J-R
    t[0xE0] = 0x5C;                                                                  // backslash
    for (int i = 0; i < 8; ++i) t[0xE2 + i] = static_cast<unsigned char>(0x53 + i);  // S-Z
    for (int i = 0; i < 10; ++i) t[0xF0 + i] = static_cast<unsigned char>(0x30 + i); // 0-9
    return t;
}

// The runs below together cover every index from 0x00 to 0xFF, so no entry keeps the zero from t{}
// except index 0 itself. Bytes 0x7F and above, including every byte of a UTF-8 sequence, become
// the EBCDIC full stop.
constexpr std::array<unsigned char, 256> MakeAsciiToEbcdic() {
    std::array<unsigned char, 256> t{};
    for (int i = 0x00; i <= 0x1F; ++i) t[i] = static_cast<unsigned char>(i);
    const unsigned char p20[] = {0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D,
                                 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61};
    for (int i = 0; i < 16; ++i) t[0x20 + i] = p20[i];
    for (int i = 0; i < 10; ++i) t[0x30 + i] = static_cast<unsigned char>(0xF0 + i);
    const unsigned char p3a[] = {0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, 0x7C};
    for (int i = 0; i < 7; ++i) t[0x3A + i] = p3a[i];
    for (int i = 0; i < 9; ++i) t[0x41 + i] = static_cast<unsigned char>(0xC1 + i);
    for (int i = 0; i < 9; ++i) t[0x4A + i] = static_cast<unsigned char>(0xD1 + i);
    for (int i = 0; i < 8; ++i) t[0x53 + i] = static_cast<unsigned char>(0xE2 + i);
    const unsigned char p5b[] = {0xAD, 0xE0, 0xBD, 0x5F, 0x6D, 0x7D};
    for (int i = 0; i < 6; ++i) t[0x5B + i] = p5b[i];
    for (int i = 0; i < 9; ++i) t[0x61 + i] = static_cast<unsigned char>(0x81 + i);
    for (int i = 0; i < 9; ++i) t[0x6A + i] = static_cast<unsigned char>(0x91 + i);
    for (int i = 0; i < 8; ++i) t[0x73 + i] = static_cast<unsigned char>(0xA2 + i);
    const unsigned char p7b[] = {0xC0, 0x6A, 0xD0, 0xA1};
    for (int i = 0; i < 4; ++i) t[0x7B + i] = p7b[i];
    for (int i = 0x7F; i <= 0xFF; ++i) t[i] = 0x4B; // EBCDIC full stop
    return t;
}

// Translation is in place, one byte at a time. The cast to unsigned char makes a negative char
// index 128-255 instead of before the table, and n of zero or less skips the loop.
void Translate(const std::array<unsigned char, 256>& table, int n, char* buf) {
    for (int i = 0; i < n; ++i) {
        buf[i] = static_cast<char>(table[static_cast<unsigned char>(buf[i])]);
    }
}

} // namespace

// Both initialisers are constant expressions, so the tables are filled by constant initialisation,
// before any dynamic initialiser in another file could read them.
const std::array<unsigned char, 256> EBCDIC_translate_ASCII = MakeEbcdicToAscii();
const std::array<unsigned char, 256> ASCII_translate_EBCDIC = MakeAsciiToEbcdic();

// Only the first buf_length bytes are changed. A buffer longer than int can hold has to be passed
// in pieces.
void EBCDIC_to_ASCII(int buf_length, char* buf_addr) { Translate(EBCDIC_translate_ASCII, buf_length, buf_addr); }

void ASCII_to_EBCDIC(int buf_length, char* buf_addr) { Translate(ASCII_translate_EBCDIC, buf_length, buf_addr); }
