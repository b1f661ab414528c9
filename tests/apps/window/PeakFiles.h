// SPDX-License-Identifier: GPL-3.0-or-later
// Small SEG-Y files for the window's tests and snapshots: big-endian,
// IEEE float samples (format 5), every trace the same length; written through
// the tests' shared fixture writer and read back here byte by byte.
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

#include "support/SegyFixture.h"

namespace fixture {

// The per-trace header values the tests set or check. Write copies all seven fields into each
// trace header. Read fills only the scalar and the four coordinates, so fieldRecord and channel of
// a read-back trace stay 0.
struct Trace {
    std::vector<float> samples;
    int32_t fieldRecord = 0;      // bytes 9-12
    int32_t channel = 0;          // bytes 13-16
    int16_t coordinateScalar = 0; // bytes 71-72
    int32_t sourceX = 0;          // bytes 73-76
    int32_t sourceY = 0;          // bytes 77-80
    int32_t groupX = 0;           // bytes 81-84
    int32_t groupY = 0;           // bytes 85-88
};

// Big-endian: the byte at `at` is the high one, so bytes 0x01 0x02 give 258. There is no bounds
// check, so the caller keeps `at + 1` (or `at + 3` in Get32) inside `b`.
inline uint16_t Get16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

inline uint32_t Get32(const std::vector<unsigned char>& b, std::size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Positions below are 1-based SEG-Y byte numbers.
inline void Write(const std::filesystem::path& path, const std::vector<Trace>& traces, uint16_t samplesPerTrace,
                  uint16_t intervalMicroseconds = 1000) {
    Recipe s;
    s.text = "C 1 SONDREL WINDOW TEST FIXTURE";
    s.interval = static_cast<int16_t>(intervalMicroseconds);
    s.binarySamples = samplesPerTrace;
    for (const Trace& tr : traces) {
        // Each trace is padded with zeros or cut to samplesPerTrace, so every trace has the same
        // length, which Read relies on to step through the file.
        std::vector<double> samples(samplesPerTrace, 0.0);
        for (std::size_t i = 0; i < samplesPerTrace && i < tr.samples.size(); ++i) samples[i] = tr.samples[i];
        s.traces.push_back(std::move(samples));
    }
    // The header is reset first, so every field not set here stays zero. TraceSequenceLine counts
    // from 1. The lambda holds `traces` by reference and is only valid while Write runs.
    s.editHeader = [&](int k, SegyHeaderType& h) {
        const Trace& tr = traces[static_cast<std::size_t>(k)];
        h = SegyHeaderType{};
        h.TraceSequenceLine = k + 1;
        h.TraceIdCode = 1;
        h.FieldRecord = tr.fieldRecord;
        h.FieldTrace = tr.channel;
        h.CoordinateScalar = tr.coordinateScalar;
        h.SourceX = tr.sourceX;
        h.SourceY = tr.sourceY;
        h.GroupX = tr.groupX;
        h.GroupY = tr.groupY;
        h.SampleCount = samplesPerTrace;
        h.SampleInterval = static_cast<int16_t>(intervalMicroseconds);
    };
    WriteFile(path, Build(s));
}

// One trace per peak: a small wavelet whose largest magnitude is the peak.
inline std::vector<Trace> TracesWithPeaks(const std::vector<double>& peaks, uint16_t samples = 16) {
    std::vector<Trace> traces;
    traces.reserve(peaks.size());
    for (double p : peaks) {
        Trace t;
        t.samples.assign(samples, 0.0f);
        const float v = static_cast<float>(p);
        // The middle sample holds -peak and its neighbours hold 0.5 and 0.25 of it, so the largest
        // magnitude is |peak|. With 16 samples, index 8 is -p, 7 is 0.5p and 9 is 0.25p.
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
    // A file shorter than the 3600 bytes of text and binary headers yields no traces.
    if (file.size() < 3600) return traces;
    // Samples per trace come from binary-header bytes 3221-3222; the `- 1` turns the 1-based
    // position into an offset. Each trace is 240 header bytes plus 4 per sample, so n = 16 gives
    // 304.
    const std::size_t n = Get16(file, 3221 - 1);
    const std::size_t traceBytes = 240 + 4 * n;
    // The loop stops once a whole trace no longer fits, so a trailing partial trace is dropped.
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
            // The bits are already assembled in big-endian order; memcpy reinterprets them as an
            // IEEE float.
            std::memcpy(&v, &bits, 4);
            t.samples.push_back(v);
        }
        traces.push_back(std::move(t));
    }
    return traces;
}

inline double Peak(const Trace& t) {
    // Starts at 0, so an empty or all-zero trace gives 0.
    double p = 0.0;
    for (float v : t.samples) p = std::max(p, std::fabs(static_cast<double>(v)));
    return p;
}

} // namespace fixture
