// SPDX-License-Identifier: GPL-3.0-or-later
// Small SEG-Y files built by the tests themselves, independent of the
// library's own writer: headers and samples are put together byte by byte.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "format/SegyLayout.h"

namespace fixture {

// IBM single from a double, by arithmetic (truncating, like the SEG-Y writers do).
inline uint32_t IbmWord(double v) {
    if (v == 0.0) return std::signbit(v) ? 0x80000000u : 0u;
    const uint32_t sign = v < 0 ? 0x80000000u : 0u;
    double a = std::fabs(v);
    int e = 64;
    while (a >= 1.0) {
        a /= 16.0;
        ++e;
    }
    while (a < 1.0 / 16.0) {
        a *= 16.0;
        --e;
    }
    const auto frac = static_cast<uint32_t>(a * 16777216.0);
    return sign | (static_cast<uint32_t>(e) << 24) | frac;
}

struct Recipe {
    int format = kFormatIeeeFloat;
    bool bigEndian = true;
    uint16_t binarySamples = 0; // binary header count; 0: the first trace's length
    int16_t interval = 1000;    // microseconds, binary header and every trace
    std::string text = "C 1 SONDREL TEST FILE";
    bool ebcdicText = false;
    std::vector<std::vector<double>> traces;
    // Edits each trace header (host order) before it is encoded.
    std::function<void(int, SegyHeaderType&)> editHeader;
    // Edits the binary header (host order) before it is encoded.
    std::function<void(SegyBinaryHeaderType&)> editBinary;
    // Extended text blocks between the binary header and the first trace, as
    // stored (each padded with blanks or cut to 3200 bytes). The binary
    // header's count (bytes 3505-3506) is the caller's to set.
    std::vector<std::string> extendedBlocks;
    // Revision 2: 20 or 21 writes the binary header as revision 2.0 or 2.1
    // field by field at its widths, with bytes 3501-3502 (2, then 0 or 1)
    // and, unless byteOrderConstant is false, 16909060 at 3297-3300; 0 keeps
    // the revision 0/1 layout above.
    int rev2 = 0;
    bool byteOrderConstant = true;
    // Additional trace headers after every trace header (revision 2); the
    // binary header's count (3507-3508, 3507-3510 in 2.0) is set to it. The
    // first is Trace Header Extension 1 (Extension1), written field by field
    // in the file's order; the others are 240 bytes of OtherExtension, as
    // stored.
    int extensions = 0;
    std::function<void(int, SegyHeaderExtension1Type&)> editExtension1;
    // Bytes between the text blocks and the first trace; non-empty sets the
    // first trace offset (3521-3528) to where the first trace then begins.
    std::string preTrace;
    // Data trailer stanzas after the last trace (each padded with blanks to
    // 3200 bytes); their count goes to bytes 3529-3532.
    std::vector<std::string> trailer;
    // Bytes after the last trailer stanza, as stored (not counted anywhere).
    std::string afterTrailer;
    // Set: the additional headers trace k carries (1 to `extensions`), which
    // its Extension 1 states in bytes 157-158; unset, every trace carries
    // `extensions`.
    std::function<int(int)> extensionsOf;
    // Set: sample i of trace k is written as this stored word (host order,
    // the low SegyRev2SampleBytes(format) bytes) instead of traces[k][i],
    // which still gives each trace's length: for 64-bit integers beyond 2^53
    // and exact bit patterns (NaN payloads).
    std::function<uint64_t(int, size_t)> storedWord;
};

// EBCDIC of what the tests need: upper case, digits, space, parentheses, colon.
inline std::string Ebcdic(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'I') c = static_cast<char>(0xC1 + (c - 'A'));
        else if (c >= 'J' && c <= 'R') c = static_cast<char>(0xD1 + (c - 'J'));
        else if (c >= 'S' && c <= 'Z') c = static_cast<char>(0xE2 + (c - 'S'));
        else if (c >= '0' && c <= '9') c = static_cast<char>(0xF0 + (c - '0'));
        else if (c == '(') c = static_cast<char>(0x4D);
        else if (c == ')') c = static_cast<char>(0x5D);
        else if (c == ':') c = static_cast<char>(0x7A);
        else c = static_cast<char>(0x40);
    }
    return text;
}

class Bytes {
public:
    explicit Bytes(bool big) : big(big) {}
    void Put(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
    void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
    void U16(uint16_t v) {
        if (big) v = __builtin_bswap16(v);
        Put(&v, 2);
    }
    void U32(uint32_t v) {
        if (big) v = __builtin_bswap32(v);
        Put(&v, 4);
    }
    // The low 24 bits of v, most significant byte first when big-endian.
    void U24(uint32_t v) {
        const unsigned char b[3] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16)};
        for (int j = 0; j < 3; ++j) U8(b[big ? 2 - j : j]);
    }
    void U64(uint64_t v) {
        if (big) v = __builtin_bswap64(v);
        Put(&v, 8);
    }
    std::string out;
    bool big;
};

// Writes a host-order record to `b` in the file's byte order, run by run:
// {count, width} with width 1 copied as is.
inline void PutRecord(Bytes& b, const void* rec, std::initializer_list<std::pair<int, int>> runs) {
    const auto* p = static_cast<const unsigned char*>(rec);
    for (auto [count, width] : runs) {
        for (int k = 0; k < count; ++k) {
            if (width == 8) {
                uint64_t v;
                std::memcpy(&v, p, 8);
                b.U64(v);
            } else if (width == 4) {
                uint32_t v;
                std::memcpy(&v, p, 4);
                b.U32(v);
            } else if (width == 2) {
                uint16_t v;
                std::memcpy(&v, p, 2);
                b.U16(v);
            } else {
                b.U8(*p);
            }
            p += width;
        }
    }
}

inline void PutTraceHeader(Bytes& b, const SegyHeaderType& h) {
    PutRecord(b, &h,
              {{7, 4},
               {4, 2},
               {8, 4},
               {2, 2},
               {4, 4},
               {46, 2},
               {5, 4},
               {2, 2},
               {1, 4},
               {5, 2},
               {1, 4},
               {1, 2},
               {1, 4},
               {2, 2},
               {8, 1}});
}

// The revision 2 binary header at its fields' widths: 3261-3272 32-bit,
// 3273-3288 doubles, 3289-3300 32-bit, 3301-3502 bytes, 3503-3506 16-bit,
// 3507-3510 one 32-bit count (minor 0) or two 16-bit fields (minor 1),
// 3511-3512 16-bit, 3513-3528 64-bit, 3529-3532 32-bit, 3533-3600 bytes.
inline void PutBinaryHeaderRev2(Bytes& b, const SegyBinaryHeaderType& h, int minor) {
    PutRecord(b, &h, {{3, 4}, {24, 2}, {3, 4}, {2, 8}, {3, 4}, {202, 1}, {2, 2}});
    if (minor == 0) {
        PutRecord(b, h.Bytes() + (3507 - 3201), {{1, 4}});
    } else {
        PutRecord(b, h.Bytes() + (3507 - 3201), {{2, 2}});
    }
    PutRecord(b, h.Bytes() + (3511 - 3201), {{1, 2}, {2, 8}, {1, 4}, {68, 1}});
}

// Trace header extension 1 at its fields' widths.
inline void PutExtension1(Bytes& b, const SegyHeaderExtension1Type& h) {
    PutRecord(b, &h, {{4, 8}, {13, 8}, {2, 4}, {1, 8}, {1, 4}, {2, 2}, {2, 8}, {56, 1}, {8, 1}});
}

// A stored word of any format: its low SegyRev2SampleBytes(format) bytes in
// the file's byte order.
inline void PutWord(Bytes& b, int format, uint64_t w) {
    switch (SegyRev2SampleBytes(format)) {
    case 8: b.U64(w); break;
    case 4: b.U32(static_cast<uint32_t>(w)); break;
    case 3: b.U24(static_cast<uint32_t>(w)); break;
    case 2: b.U16(static_cast<uint16_t>(w)); break;
    case 1: b.U8(static_cast<uint8_t>(w)); break;
    default: b.U32(0); break;
    }
}

// Integer samples are truncated toward zero and keep their low bits, as a
// two's complement writer stores them: values are the caller's to keep in
// the format's range.
inline void PutSample(Bytes& b, int format, double v) {
    switch (format) {
    case kFormatIbmFloat: b.U32(IbmWord(v)); break;
    case kFormatIeeeFloat: {
        const float f = static_cast<float>(v);
        uint32_t w;
        std::memcpy(&w, &f, 4);
        b.U32(w);
        break;
    }
    case kFormatInt32: b.U32(static_cast<uint32_t>(static_cast<int32_t>(v))); break;
    case kFormatInt16: b.U16(static_cast<uint16_t>(static_cast<int16_t>(v))); break;
    case kFormatInt8: b.U8(static_cast<uint8_t>(static_cast<int8_t>(v))); break;
    case kFormatIeeeDouble: {
        uint64_t w;
        std::memcpy(&w, &v, 8);
        b.U64(w);
        break;
    }
    case kFormatInt24:
    case kFormatUInt24: b.U24(static_cast<uint32_t>(static_cast<int64_t>(v))); break;
    case kFormatInt64: b.U64(static_cast<uint64_t>(static_cast<int64_t>(v))); break;
    case kFormatUInt64: b.U64(v < 0 ? static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint64_t>(v)); break;
    case kFormatUInt32: b.U32(static_cast<uint32_t>(static_cast<int64_t>(v))); break;
    case kFormatUInt16: b.U16(static_cast<uint16_t>(static_cast<int64_t>(v))); break;
    case kFormatUInt8: b.U8(static_cast<uint8_t>(static_cast<int64_t>(v))); break;
    default: b.U32(0); break;
    }
}

inline SegyHeaderType TraceHeader(const Recipe& s, int k) {
    SegyHeaderType h{};
    h.TraceSequenceLine = k + 1;
    h.TraceSequenceFile = k + 1;
    h.FieldRecord = 1000 + k;
    const size_t samples = s.traces[static_cast<size_t>(k)].size();
    // A revision 2 trace longer than 65535 samples gives its count in
    // extension 1 alone.
    h.SampleCount = static_cast<uint16_t>(s.rev2 != 0 && samples > 65535 ? 0 : samples);
    h.SampleInterval = s.interval;
    h.CoordinateScalar = -10;
    h.SourceX = 1234567 + k;
    h.SourceY = -7654321 - k;
    h.GroupX = 42;
    h.GroupY = 43;
    if (s.rev2 != 0) std::memcpy(h.Unassigned233, "SEG00000", 8);
    if (s.editHeader) s.editHeader(k, h);
    return h;
}

// Trace Header Extension 1 of trace k as a fixture writes it (host order):
// source coordinates as doubles that differ from the standard header's, the
// trace's count of additional headers, the name "SEG00001".
inline SegyHeaderExtension1Type Extension1(const Recipe& s, int k) {
    SegyHeaderExtension1Type e{};
    e.TraceSequenceLine = 5000000000LL + k;
    e.SourceX = 123456.75 + k;
    e.SourceY = -765432.25 - k;
    e.SampleInterval = s.interval;
    // A trace of more than 65535 samples states its count here too (137-140).
    const size_t samples = s.traces[static_cast<size_t>(k)].size();
    if (samples > 65535) e.SampleCount = static_cast<uint32_t>(samples);
    e.AdditionalTraceHeaders = static_cast<uint16_t>(s.extensionsOf ? s.extensionsOf(k) : s.extensions);
    e.LastTraceFlag = 1;
    std::memcpy(e.Name, "SEG00001", 8);
    if (s.editExtension1) s.editExtension1(k, e);
    return e;
}

// Additional header i (1-based, 2 or more) of trace k, as stored: bytes that
// tell trace and header apart, named "SEG0000i".
inline std::string OtherExtension(int k, int i) {
    std::string e(240, '\0');
    for (int j = 0; j < 232; ++j) e[static_cast<size_t>(j)] = static_cast<char>((k * 31 + i * 7 + j) & 0xFF);
    const std::string name = "SEG0000" + std::to_string(i % 10);
    std::memcpy(e.data() + 232, name.data(), 8);
    return e;
}

inline std::string Build(const Recipe& s) {
    Bytes b(s.bigEndian);
    std::string text = s.text;
    text.resize(3200, ' ');
    if (s.ebcdicText) text = Ebcdic(text);
    b.Put(text.data(), 3200);
    SegyBinaryHeaderType bin{};
    bin.JobId = 7;
    bin.LineNumber = 11;
    bin.ReelSampleInterval = static_cast<uint16_t>(s.interval);
    bin.FieldSampleInterval = static_cast<uint16_t>(s.interval);
    const uint16_t n = s.binarySamples != 0 ? s.binarySamples
                       : s.traces.empty()   ? 0
                                            : static_cast<uint16_t>(s.traces[0].size());
    bin.ReelSampleCount = n;
    bin.FieldSampleCount = n;
    bin.FormatCode = static_cast<int16_t>(s.format);
    bin.MeasurementSystem = 1;
    if (s.rev2 != 0) {
        bin.SetRevision(2, s.rev2 == 20 ? 0 : 1);
        if (s.byteOrderConstant) bin.ByteOrderConstant = 16909060;
        if (s.rev2 == 20) {
            bin.SetAdditionalTraceHeaders20(static_cast<uint32_t>(s.extensions));
        } else {
            bin.AdditionalTraceHeaders = static_cast<uint16_t>(s.extensions);
        }
        if (!s.preTrace.empty()) {
            bin.FirstTraceOffset = 3600 + 3200 * s.extendedBlocks.size() + s.preTrace.size();
        }
        bin.TrailerStanzas = static_cast<int32_t>(s.trailer.size());
    }
    if (s.editBinary) s.editBinary(bin);
    if (s.rev2 == 0) {
        PutRecord(b, &bin, {{3, 4}, {194, 2}});
    } else if (s.rev2 == 20) {
        PutRecord(b, &bin,
                  {{3, 4}, {24, 2}, {3, 4}, {2, 8}, {3, 4}, {202, 1}, {2, 2}, {1, 4}, {1, 2}, {2, 8}, {1, 4}, {68, 1}});
    } else {
        PutRecord(b, &bin, {{3, 4}, {24, 2}, {3, 4}, {2, 8}, {3, 4}, {202, 1}, {5, 2}, {2, 8}, {1, 4}, {68, 1}});
    }
    for (std::string block : s.extendedBlocks) {
        block.resize(3200, ' ');
        b.Put(block.data(), block.size());
    }
    b.Put(s.preTrace.data(), s.preTrace.size());
    for (size_t k = 0; k < s.traces.size(); ++k) {
        const int t = static_cast<int>(k);
        PutTraceHeader(b, TraceHeader(s, t));
        if (s.extensions > 0) PutExtension1(b, Extension1(s, t));
        const int carried = s.extensionsOf ? s.extensionsOf(t) : s.extensions;
        for (int i = 2; i <= carried; ++i) b.out += OtherExtension(t, i);
        for (size_t i = 0; i < s.traces[k].size(); ++i) {
            if (s.storedWord) {
                PutWord(b, s.format, s.storedWord(t, i));
            } else {
                PutSample(b, s.format, s.traces[k][i]);
            }
        }
    }
    for (std::string block : s.trailer) {
        block.resize(3200, ' ');
        b.Put(block.data(), block.size());
    }
    b.out += s.afterTrailer;
    return b.out;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Traces of small integers (exact in every format) with one value per trace
// that identifies it.
// n bytes of a repeatable pseudo-random pattern.
inline std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

inline std::vector<std::vector<double>> Ramp(int traces, int samples) {
    std::vector<std::vector<double>> t(static_cast<size_t>(traces));
    for (int k = 0; k < traces; ++k) {
        for (int i = 0; i < samples; ++i) t[static_cast<size_t>(k)].push_back(((i * 7 + k * 3) % 50) - 25);
    }
    return t;
}

// A fresh directory, removed with everything in it at the end of the scope.
// The record a batch keeps beside each output it made (".x_cln.sgy.sondrel"):
// what made it, for a later --skip-existing. Tests that look at what a run
// left in a folder leave it out; its own tests look at it.
inline bool IsOutputRecord(const std::string& name) {
    return name.size() > 9 && name[0] == '.' && name.compare(name.size() - 8, 8, ".sondrel") == 0;
}

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "sondrel-test-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace fixture
