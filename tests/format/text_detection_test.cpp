// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a 3200-byte block reads as text, holds the end-of-text stanza, or
// reads as EBCDIC rather than ASCII.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "format/TextDetection.h"
#include "support/SegyFixture.h"

namespace {

TEST(TextDetection, TextStanzaAndEbcdic) {
    auto words = [](uint32_t w, size_t n) { // IBM float samples, big-endian
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = w + static_cast<uint32_t>(i * 2654435761u % 0xFFFFFF);
            for (int b = 3; b >= 0; --b) s.push_back(static_cast<char>(v >> (8 * b)));
        }
        return s;
    };
    std::string ascii(3200, ' ');
    ascii.replace(0, 20, "C 1 CLIENT SONDREL\r\n");
    struct Case {
        const char* what;
        std::string bytes;
        bool text;
    } cases[] = {
        {"ASCII", ascii, true},
        {"EBCDIC", fixture::Ebcdic(std::string(3200, 'A')), true},
        {"zeros (a dead trace)", std::string(3200, '\0'), false},
        {"IBM float samples", words(0x42000000, 800), false},
        {"ASCII with 5 % binary", std::string(3040, 'a') + std::string(160, '\x01'), true},
        {"ASCII with 20 % binary", std::string(2560, 'a') + std::string(640, '\x01'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(segy::ReadsAsText(c.bytes.data(), c.bytes.size()), c.text) << c.what;

    for (const std::string& s : {std::string("((SEG: EndText))"), std::string("xx (( seg:endtext )) yy"),
                                 fixture::Ebcdic("((SEG: ENDTEXT))")}) {
        EXPECT_TRUE(segy::HoldsEndTextStanza(s.data(), s.size())) << s;
    }
    for (const std::string& s : {std::string("((SEG: EndTxt))"), std::string("(SEG: EndText)")}) {
        EXPECT_FALSE(segy::HoldsEndTextStanza(s.data(), s.size())) << s;
    }

    // A data trailer stanza's first line, ((organisation: name)), in either
    // character set; a trace header's first bytes (its sequence numbers) and
    // a line that only mentions a stanza further on are none.
    struct Line {
        std::string bytes;
        bool stanza;
    } lines[] = {
        {"((SEG: Trailer))" + std::string(64, ' '), true},
        {"  (( ACME : survey 7 ))", true},
        {fixture::Ebcdic("((SEG: TRAILER 1))"), true},
        {std::string("\0\0\0\1\0\0\0\1", 8) + std::string(72, '\0'), false},
        {"C 1 SEE ((SEG: Trailer)) BELOW", false},
        {"((SEG))", false},
        {"((: x))", false},
    };
    for (const Line& l : lines) EXPECT_EQ(segy::BeginsStanza(l.bytes.data(), l.bytes.size()), l.stanza) << l.bytes;

    const std::string ebcdic = fixture::Ebcdic("C 1 CLIENT 42");
    const std::string degree = "C 1 LAT 54\xC2\xB0N";
    EXPECT_TRUE(segy::ReadsAsEbcdic(ebcdic.data(), ebcdic.size()));
    EXPECT_FALSE(segy::ReadsAsEbcdic(degree.data(), degree.size()));
    EXPECT_FALSE(segy::ReadsAsEbcdic(ascii.data(), ascii.size()));
}

} // namespace
