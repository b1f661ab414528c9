// SPDX-License-Identifier: GPL-3.0-or-later
#include "format/TextDetection.h"

#include <string>

#include "format/TextEncoding.h"

namespace segy {

namespace {

bool AsciiPrintable(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'; }

// Space, the graphic characters the translation table knows (the EBCDIC full
// stop 4B included), and the EBCDIC line controls NL (15), LF (25), CR (0D).
bool EbcdicPrintable(unsigned char c) {
    if (c == 0x40 || c == 0x4B || c == 0x15 || c == 0x25 || c == 0x0D) return true;
    return c > 0x40 && EBCDIC_translate_ASCII[c] != 0x2E;
}

bool AsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EbcdicAlnum(unsigned char c) {
    return (c >= 0x81 && c <= 0x89) || (c >= 0x91 && c <= 0x99) || (c >= 0xA2 && c <= 0xA9) ||
           (c >= 0xC1 && c <= 0xC9) || (c >= 0xD1 && c <= 0xD9) || (c >= 0xE2 && c <= 0xE9) || (c >= 0xF0 && c <= 0xF9);
}

// The bytes as ASCII upper case without spaces, read directly or through the
// EBCDIC table.
std::string Squeezed(const char* bytes, size_t n, bool ebcdic) {
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (ebcdic) c = EBCDIC_translate_ASCII[c];
        if (c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        s.push_back(static_cast<char>(c));
    }
    return s;
}

} // namespace

bool ReadsAsText(const char* bytes, size_t n) {
    if (n == 0) return false;
    size_t ascii = 0, ebcdic = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        ascii += AsciiPrintable(c);
        ebcdic += EbcdicPrintable(c);
    }
    return ascii * 10 >= n * 9 || ebcdic * 10 >= n * 9;
}

bool HoldsEndTextStanza(const char* bytes, size_t n) {
    static const std::string stanza = "((SEG:ENDTEXT))";
    return Squeezed(bytes, n, false).find(stanza) != std::string::npos ||
           Squeezed(bytes, n, true).find(stanza) != std::string::npos;
}

bool BeginsStanza(const char* bytes, size_t n) {
    const size_t line = n < 80 ? n : 80;
    for (bool ebcdic : {false, true}) {
        const std::string s = Squeezed(bytes, line, ebcdic);
        if (s.size() < 6 || s.compare(0, 2, "((") != 0) continue;
        const size_t close = s.find("))", 2);
        const size_t colon = s.find(':', 2);
        // An organisation and a name, each at least one character.
        if (close != std::string::npos && colon != std::string::npos && colon > 2 && colon + 1 < close) return true;
    }
    return false;
}

bool ReadsAsEbcdic(const char* bytes, size_t n) {
    size_t ascii = 0, ebcdic = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        ascii += AsciiAlnum(c);
        ebcdic += EbcdicAlnum(c);
    }
    return ebcdic > ascii;
}

} // namespace segy
