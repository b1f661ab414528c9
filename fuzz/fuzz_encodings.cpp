// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the sample and text encodings on arbitrary words. The block
// (vector) conversions must give, word for word, what the step-by-step
// conversions give, in place or not, at every length and alignment; the
// fused decoders and encoders of the files must agree with plain per-sample
// references; and the text tables translate byte by byte.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "format/IbmFloat.h"
#include "format/IbmFloatKernels.h"
#include "format/SampleDecode.h"
#include "format/SampleEncode.h"
#include "format/SegyLayout.h"
#include "format/TextEncoding.h"

namespace {

using segy::kernels::IbmToIeeeExact;
using segy::kernels::IeeeToIbmExact;

// Reinterprets the float's bits as a word through memcpy; FromBits does the reverse, and neither
// converts the value.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

float FromBits(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Runs both block conversions on the words from offset on. Shifting the start moves where the
// 64-word blocks fall. The caller keeps offset <= words.size(), so len is never negative.
void FloatConversions(const std::vector<uint32_t>& words, size_t offset) {
    const int len = static_cast<int>(words.size() - offset);
    std::vector<uint32_t> src(words.begin() + static_cast<std::ptrdiff_t>(offset), words.end());

    // The 0xdeadbeef filler shows up as a mismatch against the exact conversion for any word the
    // block routine fails to write.
    std::vector<uint32_t> out(src.size(), 0xdeadbeefu);
    std::vector<uint32_t> in = src;
    ibm2ieee(out.data(), src.data(), len);
    ibm2ieee(in.data(), in.data(), len);
    fuzz::Check(src == std::vector<uint32_t>(words.begin() + static_cast<std::ptrdiff_t>(offset), words.end()),
                "ibm2ieee leaves its source alone");
    for (size_t i = 0; i < src.size(); ++i) {
        fuzz::Check(out[i] == IbmToIeeeExact(src[i]), "ibm2ieee blocks agree with the word conversion");
        fuzz::Check(in[i] == out[i], "ibm2ieee in place agrees");
        fuzz::Check(std::isfinite(FromBits(out[i])), "ibm2ieee never gives an infinity or a NaN");
    }

    // Overwrites out. back then takes the IBM words back to IEEE so the round trip can be checked.
    ieee2ibm(out.data(), src.data(), len);
    in = src;
    ieee2ibm(in.data(), in.data(), len);
    std::vector<uint32_t> back(src.size());
    ibm2ieee(back.data(), out.data(), len);
    for (size_t i = 0; i < src.size(); ++i) {
        fuzz::Check(out[i] == IeeeToIbmExact(src[i]), "ieee2ibm blocks agree with the word conversion");
        fuzz::Check(in[i] == out[i], "ieee2ibm in place agrees");
        // x is the biased IEEE exponent; 1..254 are the normal values.
        const uint32_t x = (src[i] >> 23) & 0xffu;
        // The magnitude test holds because the bits are dropped, never rounded. For 1.0f (x = 127)
        // the shift is (-(127 + 130)) mod 4 = 3.
        if (x >= 1 && x <= 254) {
            // A normal float survives the round trip but for the up to three
            // low fraction bits that the IBM grid cannot hold.
            fuzz::Check(((back[i] ^ src[i]) & ~7u) == 0 && (back[i] & 0x7fffffffu) <= (src[i] & 0x7fffffffu),
                        "IEEE -> IBM -> IEEE loses only the low three bits");
        }
    }

    // Counts of 0 and -len have no Check after them. They only run the len > 0 guard in ibm2ieee
    // and ieee2ibm.
    ibm2ieee(out.data(), src.data(), 0);
    ieee2ibm(out.data(), src.data(), -len);
}

// Decodes sample i one at a time. 4-byte words are optionally swapped, then taken as int32, as
// IEEE bits, or through the exact IBM conversion. 16-bit samples are sign-extended, and any other
// format is read as a signed byte.
double Reference(int format, const unsigned char* raw, size_t i, bool swap) {
    switch (format) {
    case kFormatIbmFloat:
    case kFormatIeeeFloat:
    case kFormatInt32: {
        uint32_t w;
        std::memcpy(&w, raw + 4 * i, 4);
        if (swap) w = __builtin_bswap32(w);
        if (format == kFormatInt32) return static_cast<int32_t>(w);
        return FromBits(format == kFormatIbmFloat ? IbmToIeeeExact(w) : w);
    }
    case kFormatInt16: {
        uint16_t w;
        std::memcpy(&w, raw + 2 * i, 2);
        if (swap) w = __builtin_bswap16(w);
        return static_cast<int16_t>(w);
    }
    default: return static_cast<int8_t>(raw[i]);
    }
}

// Compares bit patterns, so 0.0 and -0.0 differ while any two NaNs match whatever their payload.
bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// c is how many whole samples fit in the input. Each format and byte order is decoded for both c
// and c / 2 samples. For example, 10 bytes as int16 gives m = 5 and m = 2.
void Decoders(const uint8_t* data, size_t size) {
    for (int format : {kFormatIbmFloat, kFormatInt32, kFormatInt16, kFormatIeeeFloat, kFormatInt8}) {
        const auto width = static_cast<size_t>(SegySampleBytes(format));
        const auto c = static_cast<uint32_t>(size / width);
        for (bool swap : {false, true}) {
            for (uint32_t m : {c, c / 2}) {
                // One extra entry preset to -7.0 reveals any write past the m requested samples.
                std::vector<double> out(c + 1, -7.0);
                segy::DecodeSamples(format, data, c, swap, out.data(), m);
                for (uint32_t i = 0; i < m; ++i) {
                    fuzz::Check(Same(out[i], Reference(format, data, i, swap)), "decoding agrees with the reference");
                }
                fuzz::Check(out[m] == -7.0, "decoding stops at m samples");
            }
        }
    }
}

// Converts toward zero and saturates: NaN gives 0, and values beyond the int32 range give its
// ends. For example, 3.9 gives 3, -3.9 gives -3 and 1e10 gives 2147483647.
int32_t Truncated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The values are raw 8-byte chunks of the input, so NaN, infinities and huge numbers all occur.
// Codes 4 and 0 are passed as plain numbers with whatever width SegySampleBytes gives them.
void Encoders(const uint8_t* data, size_t size) {
    std::vector<double> values(size / 8);
    if (!values.empty()) std::memcpy(values.data(), data, values.size() * 8);
    const auto have = static_cast<uint32_t>(values.size());
    for (int format :
         {int{kFormatIbmFloat}, int{kFormatInt32}, int{kFormatInt16}, int{kFormatIeeeFloat}, int{kFormatInt8}, 4, 0}) {
        const int width = SegySampleBytes(format);
        for (bool swap : {false, true}) {
            // Three samples more than there are values; those must encode as zero.
            const uint32_t n = have + 3; // past the values: zeros
            // Sized for the widest sample plus one guard byte at 0xAB. With a width of 0 the guard
            // is out[0], so such a format must write nothing.
            std::vector<unsigned char> out(size_t{n} * 4 + 1, 0xAB);
            segy::EncodeSamples(format, values.data(), have, n, swap, out.data());
            fuzz::Check(out[size_t{n} * static_cast<size_t>(width)] == 0xAB, "encoding writes n samples only");
            for (uint32_t i = 0; i < n && width != 0; ++i) {
                const double v = i < have ? values[i] : 0.0;
                const unsigned char* p = out.data() + size_t{i} * static_cast<size_t>(width);
                if (width == 4) {
                    uint32_t w;
                    std::memcpy(&w, p, 4);
                    if (swap) w = __builtin_bswap32(w);
                    uint32_t want;
                    if (format == kFormatInt32) {
                        want = static_cast<uint32_t>(Truncated(v));
                    } else {
                        // IEEE expects the float's bits, and IBM expects the exact conversion of
                        // those same bits.
                        want = Bits(static_cast<float>(v));
                        if (format == kFormatIbmFloat) want = IeeeToIbmExact(want);
                    }
                    fuzz::Check(w == want, "4-byte encoding agrees with the reference");
                } else if (width == 2) {
                    uint16_t w;
                    std::memcpy(&w, p, 2);
                    if (swap) w = __builtin_bswap16(w);
                    // Truncated to int32, then the low 16 bits are kept. For example, 70000 gives
                    // 4464.
                    fuzz::Check(w == static_cast<uint16_t>(Truncated(v)), "16-bit encoding wraps the truncated value");
                } else {
                    const int32_t t = Truncated(v);
                    // Limited to -128..127, so 300 gives 127 and -1e9 gives -128.
                    const int8_t want = static_cast<int8_t>(t > 127 ? 127 : (t < -128 ? -128 : t));
                    fuzz::Check(static_cast<int8_t>(*p) == want, "8-bit encoding clamps");
                }
            }
        }
    }
}

// Each translated byte must equal the table entry at the original byte. The ASCII-to-EBCDIC result
// must come back through the EBCDIC table for printable ASCII other than the backtick.
void Text(const uint8_t* data, size_t size) {
    std::vector<char> a(data, data + size), e(data, data + size);
    EBCDIC_to_ASCII(static_cast<int>(size), a.data());
    ASCII_to_EBCDIC(static_cast<int>(size), e.data());
    for (size_t i = 0; i < size; ++i) {
        fuzz::Check(static_cast<unsigned char>(a[i]) == EBCDIC_translate_ASCII[data[i]], "EBCDIC table");
        fuzz::Check(static_cast<unsigned char>(e[i]) == ASCII_translate_EBCDIC[data[i]], "ASCII table");
        const unsigned char back = EBCDIC_translate_ASCII[static_cast<unsigned char>(e[i])];
        if (data[i] >= 0x20 && data[i] <= 0x7E && data[i] != '`') {
            fuzz::Check(back == data[i], "printable ASCII survives a trip through EBCDIC");
        }
    }
    // A count of zero and a negative count must leave the buffer as it was.
    std::vector<char> untouched(data, data + size);
    EBCDIC_to_ASCII(0, untouched.data());
    ASCII_to_EBCDIC(-static_cast<int>(size), untouched.data());
    fuzz::Check(untouched == std::vector<char>(data, data + size), "a count of zero or less does nothing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only whole words are taken; 1 to 3 trailing bytes are left out of the float tests but not of
    // the others.
    std::vector<uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    // Every alignment of the 64-word blocks against the array.
    for (size_t offset : {size_t{0}, size_t{1}, size_t{3}}) {
        // The guard keeps words.size() - offset from going negative for inputs under three words.
        if (offset <= words.size()) FloatConversions(words, offset);
    }
    Decoders(data, size);
    Encoders(data, size);
    Text(data, size);
    return 0;
}
