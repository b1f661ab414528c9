// Small SEG-Y files for the window's tests and snapshots, written and read
// here byte by byte: big-endian, 3600-byte file header, IEEE float samples
// (format 5), every trace the same length.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fixture {

// One trace's samples and the five header fields that Read recovers. Write also sets the trace's
// sequence number, identification code, sample count and interval, which Read does not return.
struct Trace {
    std::vector<float> samples;
    int16_t coordinateScalar = 0; // bytes 71-72
    int32_t sourceX = 0;          // bytes 73-76
    int32_t sourceY = 0;          // bytes 77-80
    int32_t groupX = 0;           // bytes 81-84
    int32_t groupY = 0;           // bytes 85-88
};

// Writes the high byte first (big-endian). For example, 1000 = 0x03E8 is stored as 0x03 then 0xE8.
// The caller must leave room for both bytes.
inline void Put16(std::vector<unsigned char>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

inline void Put32(std::vector<unsigned char>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The bytes become int before the shift, so moving the first byte up 8 bits cannot overflow.
inline uint16_t Get16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// Each byte is cast to uint32_t before shifting, so a high byte of 0x80 or more shifted by 24
// stays unsigned.
inline uint32_t Get32(const std::vector<unsigned char>& b, std::size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Positions below are 1-based SEG-Y byte numbers.
inline void Write(const std::filesystem::path& path, const std::vector<Trace>& traces,
                  uint16_t samplesPerTrace, uint16_t intervalMicroseconds = 1000) {
    std::vector<unsigned char> file(3600, ' ');
    const std::string line = "C 1 SONDREL WINDOW TEST FIXTURE";
    std::memcpy(file.data(), line.data(), line.size());
    std::fill(file.begin() + 3200, file.end(), 0);
    // Subtracting 1 turns the 1-based byte number into an index. The interval goes at 3217,
    // samples per trace at 3221, and format code 5 at 3225.
    Put16(file, 3217 - 1, intervalMicroseconds);
    Put16(file, 3221 - 1, samplesPerTrace);
    Put16(file, 3225 - 1, 5);

    for (std::size_t t = 0; t < traces.size(); ++t) {
        const Trace& tr = traces[t];
        std::vector<unsigned char> header(240, 0);
        Put32(header, 1 - 1, static_cast<uint32_t>(t + 1));
        Put16(header, 29 - 1, 1);
        // Negative values are cast to unsigned and keep their two's-complement bits. Read casts
        // them back, so -10 round-trips.
        Put16(header, 71 - 1, static_cast<uint16_t>(tr.coordinateScalar));
        Put32(header, 73 - 1, static_cast<uint32_t>(tr.sourceX));
        Put32(header, 77 - 1, static_cast<uint32_t>(tr.sourceY));
        Put32(header, 81 - 1, static_cast<uint32_t>(tr.groupX));
        Put32(header, 85 - 1, static_cast<uint32_t>(tr.groupY));
        Put16(header, 115 - 1, samplesPerTrace);
        Put16(header, 117 - 1, intervalMicroseconds);
        file.insert(file.end(), header.begin(), header.end());
        // The data block always holds samplesPerTrace samples. A shorter sample vector is padded
        // with zeros, and a longer one is cut.
        std::vector<unsigned char> data(4u * samplesPerTrace, 0);
        for (std::size_t i = 0; i < samplesPerTrace && i < tr.samples.size(); ++i) {
            uint32_t bits;
            // memcpy copies the float's bit pattern, and Put32 stores it big-endian whatever the
            // host's byte order.
            std::memcpy(&bits, &tr.samples[i], 4);
            Put32(data, 4 * i, bits);
        }
        file.insert(file.end(), data.begin(), data.end());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// One trace per peak: a small wavelet whose largest magnitude is the peak.
inline std::vector<Trace> TracesWithPeaks(const std::vector<double>& peaks, uint16_t samples = 16) {
    std::vector<Trace> traces;
    traces.reserve(peaks.size());
    for (double p : peaks) {
        Trace t;
        t.samples.assign(samples, 0.0f);
        const float v = static_cast<float>(p);
        // The centre sample is -v, the one before is 0.5v and the one after is 0.25v, so Peak
        // returns |v|. For 16 samples and p = 3, index 8 is -3, 7 is 1.5 and 9 is 0.75.
        t.samples[samples / 2] = -v;
        if (samples > 2) {
            t.samples[samples / 2 - 1] = 0.5f * v;
            t.samples[samples / 2 + 1] = 0.25f * v;
        }
        traces.push_back(std::move(t));
    }
    return traces;
}

// Reads back a big-endian format-5 file of equal-length traces.
inline std::vector<Trace> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Trace> traces;
    // A file shorter than the 3600-byte header gives an empty list.
    if (file.size() < 3600) return traces;
    // The trace length comes only from the binary header. The per-trace count at byte 115 is not
    // read.
    const std::size_t n = Get16(file, 3221 - 1);
    const std::size_t traceBytes = 240 + 4 * n;
    // The loop needs a whole trace to fit, so trailing bytes shorter than one trace are dropped.
    for (std::size_t at = 3600; at + traceBytes <= file.size(); at += traceBytes) {
        Trace t;
        t.coordinateScalar = static_cast<int16_t>(Get16(file, at + 71 - 1));
        t.sourceX = static_cast<int32_t>(Get32(file, at + 73 - 1));
        t.sourceY = static_cast<int32_t>(Get32(file, at + 77 - 1));
        t.groupX = static_cast<int32_t>(Get32(file, at + 81 - 1));
        t.groupY = static_cast<int32_t>(Get32(file, at + 85 - 1));
        for (std::size_t i = 0; i < n; ++i) {
            const uint32_t bits = Get32(file, at + 240 + 4 * i);
            float v;
            std::memcpy(&v, &bits, 4);
            t.samples.push_back(v);
        }
        traces.push_back(std::move(t));
    }
    return traces;
}

inline double Peak(const Trace& t) {
    double p = 0.0;
    // The peak is the largest absolute sample, or 0.0 for a trace with no samples.
    for (float v : t.samples) p = std::max(p, std::fabs(static_cast<double>(v)));
    return p;
}

} // namespace fixture
