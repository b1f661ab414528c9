// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "format/TextEncoding.h"

TEST(TextEncoding, EbcdicHelloTranslates) {
    char buf[] = {'\xC8', '\x85', '\x93', '\x93', '\x96', '\x40', '\xF1', '\xF2'};
    // EBCDIC_to_ASCII rewrites the buffer in place for exactly the count given, so the same array
    // is compared afterwards.
    EBCDIC_to_ASCII(sizeof buf, buf);
    EXPECT_EQ(std::string(buf, sizeof buf), "Hello 12");
}

TEST(TextEncoding, PrintableAsciiRoundTripsExceptGrave) {
    for (int c = 0x20; c <= 0x7E; ++c) {
        char b = static_cast<char>(c);
        ASCII_to_EBCDIC(1, &b);
        EBCDIC_to_ASCII(1, &b);
        // The grave accent is the one printable code that does not come back: it maps to 0x7D,
        // which reads back as an apostrophe.
        EXPECT_EQ(static_cast<unsigned char>(b), c == '`' ? '\'' : c) << c;
    }
    // DEL and every byte above it come back as '.', whatever code the forward table gives them.
    for (int c = 0x7F; c <= 0xFF; ++c) {
        char b = static_cast<char>(c);
        ASCII_to_EBCDIC(1, &b);
        EBCDIC_to_ASCII(1, &b);
        EXPECT_EQ(b, '.') << c;
    }
}

TEST(TextEncoding, TableSpecialCases) {
    struct Case {
        unsigned char ebcdic, ascii;
    } cases[] = {
        {0x4F, '|'}, {0x6A, '|'},  {0x4A, '.'},  {0x79, '.'},  {0x30, '.'}, {0x31, '.'},
        {0x3E, '.'}, {0x0D, 0x0D}, {0x3F, 0x3F}, {0x40, ' '},  {0xA1, '~'}, {0xAD, '['},
        {0xBD, ']'}, {0xC0, '{'},  {0xD0, '}'},  {0xE0, '\\'}, {0xE1, '.'}, {0xFF, '.'},
    };
    for (const auto& c : cases) EXPECT_EQ(EBCDIC_translate_ASCII[c.ebcdic], c.ascii) << int(c.ebcdic);
    EXPECT_EQ(ASCII_translate_EBCDIC[0x0A], 0x0A);
    // Both 0x4F and 0x6A read as '|', and the forward table picks 0x6A.
    EXPECT_EQ(ASCII_translate_EBCDIC['|'], 0x6A);
    EXPECT_EQ(ASCII_translate_EBCDIC['`'], 0x7D);
    char untouched = 'A';
    // A count of zero or below must leave the buffer unchanged.
    EBCDIC_to_ASCII(0, &untouched);
    ASCII_to_EBCDIC(-1, &untouched);
    EXPECT_EQ(untouched, 'A');
}
