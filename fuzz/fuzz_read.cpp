// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: an arbitrary byte string opened as a SEG-Y file and read in
// every way the input file offers: every trace in file order, positioned
// reads and skips, header-only reads, the search for a plausible header, the
// second reading of the file header and the text lines; then each pre-scan
// variant on a fresh opening, with the pre-filter and the envelope.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "file/SegyFileIn.h"
#include "format/SegyLayout.h"

namespace {

// Every code SEG-Y revisions 0 to 2.1 assign a sample width.
bool Accepted(int32_t format) { return SegySampleBytes(format) != 0; }

// Every trace in file order; checks what each delivered trace must satisfy.
// `consumed` comes back as the bytes of the whole traces read.
int64_t ReadAllTraces(CSegyFileIn& in, CSegyTrace& trace, int64_t& consumed) {
    const int64_t dataBytes = in.dataEnd - in.dataOffset;
    consumed = 0;
    int64_t count = 0;
    while (!in.bEOF) {
        in.Read(trace, -1);
        if (in.bEOF) break;
        ++count;
        const uint32_t n = in.traceSamples;
        fuzz::Check(trace.nSamples == n, "a delivered trace holds its sample count");
        fuzz::Check(n > 0xFFFF || n == trace.header->SampleCount, "a count of 16 bits stands in its header");
        consumed += in.LastTraceBytes(); // its own additional headers, which may be fewer than the most
        fuzz::Check(consumed <= dataBytes, "no trace is delivered beyond the end of the file");
        const double peak = trace.GetMaxValue();
        fuzz::Check(!std::isnan(peak) && peak >= 0.0, "a peak is never NaN nor negative");
    }
    fuzz::Check(!in.bReadError || in.Refused(), "an in-memory file has no read errors");
    return count;
}

// The pre-scan variants, each on a fresh opening of the file. Their settings
// (filter band, percentile, trace count, envelope power) come from the last
// bytes of the text header, which nothing else reads.
void PreScans(const char* path, const uint8_t* data, size_t size) {
    uint8_t p[8] = {};
    if (size >= 3200) std::memcpy(p, data + 3192, sizeof p);
    const double low = p[0] * 10.0, high = low + p[1] * 20.0, taper = p[2];
    const double percentile = p[3] / 255.0;
    const int count = static_cast<int>(p[4]) - 8;
    const double power = 0.25 + p[5] / 32.0;
    for (int variant = 0; variant < 6; ++variant) {
        CSegyFileIn in;
        if (variant == 4) in.SetComputeEnvelope(true, power);
        if (variant == 5) in.SetPreFilter(low, high, taper);
        if (!in.Open(path)) return;
        switch (variant) {
        case 0: in.PreScan(); break;
        case 1:
            in.SetPreFilter(low, high, taper);
            in.PreScan(true);
            break;
        case 2: in.PreScan(p[6] % 2 == 0, percentile); break;
        case 3: in.PreScan(count); break;
        default: in.PreScan(false); break;
        }
        in.GetMaxValue();
        in.GetMinDelay();
        in.GetMaxDelay();
        in.GetMinDerivativeValue();
        in.getMaxLat();
        in.getMinLon();
        in.getPrecision();
        in.Rewind();
        CSegyTrace trace(static_cast<int>(in.GetSamples()));
        in.Read(trace, -1);
        if (!in.bEOF) in.GetShotTime(trace, 1.0 + p[7] / 16.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemFile file;
    file.Set(data, size);

    CSegyFileIn in;
    if (!in.Open(file.Path())) {
        fuzz::Check(!in.LastError().empty(), "a refused file says why");
        // A refused format leaves the stream open; reading on must still end.
        CSegyTrace t(4);
        for (size_t k = 0; k <= size / kSegyTraceHeaderBytes + 1 && !in.bEOF; ++k) in.Read(t, -1);
        fuzz::Check(in.bEOF, "reading a refused file ends");
        return 0;
    }

    fuzz::Check(Accepted(in.format), "only the assigned format codes are accepted");
    fuzz::Check(in.sampleBytes == SegySampleBytes(in.format), "sample width follows the format");
    fuzz::Check(uint64_t{in.GetSamples()} * static_cast<uint64_t>(in.sampleBytes) <= CSegyFileIn::kMaxTraceSampleBytes,
                "a trace holds at most what the stream's buffer does");
    fuzz::Check(in.traceBytes == in.TraceHeaderBytes() + in.sampleBytes * static_cast<int64_t>(in.GetSamples()),
                "trace length");
    for (char c : in.tapeHeader->TextHeader) {
        fuzz::Check(c >= 0x20 && c <= 0x7E, "the text header is printable ASCII after opening");
    }

    fuzz::Check(in.dataOffset == kSegyTapeHeaderBytes + static_cast<int64_t>(in.extendedText.size()) +
                                     static_cast<int64_t>(in.preTraceBytes.size()) &&
                    in.extendedText.size() % 3200 == 0 && in.dataOffset <= in.dataEnd &&
                    in.dataEnd + in.trailerBytes == static_cast<int64_t>(size),
                "the traces start after whole extended text blocks and end before the trailer, inside the file");

    CSegyTrace trace(static_cast<int>(in.GetSamples()));
    int64_t consumed = 0;
    int64_t first = ReadAllTraces(in, trace, consumed);
    const int64_t dataBytes = in.dataEnd - in.dataOffset;
    if (consumed != dataBytes && in.FrameByConstantCount() != CSegyFileIn::Framing::TraceHeaders) {
        // One count now tiles the data: every byte is in exactly nTraces traces.
        first = ReadAllTraces(in, trace, consumed);
        fuzz::Check(consumed == dataBytes && first == in.nTraces && in.bConstantLength,
                    "a constant framing reads the whole data as nTraces traces");
    }

    // A second pass after a rewind delivers the same traces.
    in.Rewind();
    fuzz::Check(ReadAllTraces(in, trace, consumed) == first, "a rewound file reads the same traces");

    // Positioned reads, in and beyond the file, and skips.
    in.Rewind();
    const int64_t n = in.nTraces;
    const int32_t numbers[] = {0,
                               1,
                               static_cast<int32_t>(n / 2),
                               static_cast<int32_t>(n - 1),
                               static_cast<int32_t>(n),
                               static_cast<int32_t>(n + 1),
                               0x7fffffff,
                               -5};
    for (int32_t k : numbers) {
        in.Read(trace, k);
        if (in.bEOF) in.Rewind();
        in.SkipToTrace(k);
        in.ReadHeaderOnly(trace, k);
        in.Rewind();
    }
    for (int k = 0; k < 3; ++k) in.ReadHeaderOnly(trace, -1);

    // Back to reading after header-only reads changed the header record.
    in.Rewind();
    in.Read(trace, -1);

    in.Rewind();
    in.jumpInFile(trace);

    char line[80];
    for (int i = 0; i <= 41; ++i) in.GetHeaderText(i, line);
    in.GetTapeHeader();
    in.Rewind();
    in.Read(trace, -1);
    in.Close();
    in.Read(trace, -1);
    fuzz::Check(in.bEOF, "a read on a closed file ends the data");

    PreScans(file.Path(), data, size);
    return 0;
}
