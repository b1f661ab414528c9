// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a SEG-Y file for reading, its byte order and text header, then
// reading and positioning traces. Where the traces begin and how long each
// one is: TraceFraming.cpp.
#include "file/SegyFileIn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gsl/gsl_errno.h>

#include "file/HeaderPlausibility.h"
#include "format/ByteOrder.h"
#include "format/SampleDecode.h"
#include "format/TextDetection.h"
#include "format/TextEncoding.h"

// ---------------------------------------------------------------------------
// Opening

CSegyFileIn::CSegyFileIn() : histogram(std::make_unique<int32_t[]>(10000)) { bEBCDIC = false; }

CSegyFileIn::~CSegyFileIn() = default;

void CSegyFileIn::Initialize() {
    minLat = 1e38;
    maxLat = -1e38;
    minLon = 1e38;
    maxLon = -1e38;
    bOpen = true;
    bStatisticsValid = false;
    bEBCDIC = false;
    bConstantLength = true;
    stream.Close();
}

void CSegyFileIn::Fail(const std::string& why) {
    bOpen = false;
    bEOF = true; // nothing to read from a file that did not open
    lastError = why;
}

bool CSegyFileIn::Open(const char* filename) {
    Initialize();
    lastError.clear();
    bReadError = false;
    contentEnded = false;
    if (!stream.OpenRead(filename)) {
        Fail("cannot be opened: " + stream.Error());
        return false;
    }
    if (mapReads) stream.MapForReading(true);
    // What the file is, taken before anything of it is measured or read, so
    // that a change at any later moment shows against it.
    stream.GetStamp(openStamp);
    stream.Seek(0, SEEK_END);
    fileSize = stream.Tell();
    stream.Seek(0, SEEK_SET);
    if (fileSize < kSegyTapeHeaderBytes) {
        Fail(fileSize < 0 ? "cannot be read: " + stream.Error()
                          : "not a SEG-Y file (shorter than the 3600-byte file header)");
        return false;
    }
    if (stream.Read(tapeHeader->TextHeader, sizeof tapeHeader->TextHeader) != sizeof tapeHeader->TextHeader ||
        stream.Read(&tapeHeader->BinaryHeader, sizeof tapeHeader->BinaryHeader) != sizeof tapeHeader->BinaryHeader) {
        Fail("cannot read the file header: " + (stream.IoError() ? stream.Error() : "file too short"));
        return false;
    }
    TakeFileHeader();
    currentTrace = 0;
    // A file that is no SEG-Y at all is said to be so, before any of its
    // words is taken for a count it is not.
    if (const std::string detail = segy::ImplausibleBinaryHeader(tapeHeader->BinaryHeader, storedBinary);
        !detail.empty()) {
        Fail("not a SEG-Y file (" + detail + ")");
        return false;
    }

    SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader; // host order from here on
    format = bin.FormatCode;
    extendedSampleCount = 0;
    traceExtensions = 0;
    extensionBytes.clear();
    preTraceBytes.clear();
    trailerBytes = 0;
    dataEnd = fileSize;
    refusal.clear();
    framingNotes.clear();
    lastTraceExtensions = 0;
    statedTraceCount = binaryLayout != segy::BinaryLayout::Rev1 ? bin.TraceCount : 0;
    // Revision 2 widens the sample count and interval; in a revision 0 or 1
    // file bytes 3269-3280 are unassigned and say nothing.
    if (binaryLayout != segy::BinaryLayout::Rev1) {
        if (bin.ExtendedSampleCount < 0) {
            Fail("the binary header's extended sample count (bytes 3269-3272) is " +
                 std::to_string(bin.ExtendedSampleCount) + ", less than 0");
            return false;
        }
        if (bin.ExtendedSampleCount != 0) {
            const auto count = static_cast<uint32_t>(bin.ExtendedSampleCount);
            extendedSampleCount = count;
            // Bytes 3221-3222 state the count where 16 bits hold it (and so
            // does the output); a longer one stands in 3269-3272 alone.
            if (count <= 0xFFFFu) bin.ReelSampleCount = static_cast<uint16_t>(count);
        }
        const double us = bin.ExtendedSampleInterval; // microseconds
        if (us >= 0.5 && us < 32767.5) bin.ReelSampleInterval = static_cast<uint16_t>(std::lround(us));
    }
    samplesPerTrace = extendedSampleCount > 0xFFFFu ? extendedSampleCount : bin.ReelSampleCount;
    sampleInterval = static_cast<int16_t>(bin.ReelSampleInterval);
    storedSampleCount = samplesPerTrace;
    firstTraceSampleCount = 0;
    framing = Framing::TraceHeaders;
    framedSamples = 0;
    binaryInterval = bin.ReelSampleInterval;
    binaryCount16 = bin.ReelSampleCount;
    if (!ReadExtendedText()) return false;
    if (!TakeRev2Framing()) return false;

    // The first trace header may correct the file's sample count and interval.
    TakeFirstTrace();

    sampleBytes = SegySampleBytes(format);
    if (sampleBytes == 0) {
        sampleBytes = 4;
        Fail("sample format code " + std::to_string(format) + " is not supported");
        return false;
    }
    if (binaryLayout != segy::BinaryLayout::Rev1) {
        if (!TakeTraceExtensions()) return false;
        const int64_t before = dataOffset;
        FindFirstTrace();
        // Extension 1 may give the first trace's count (bytes 137-140), and
        // the first trace may lie further on.
        if (traceExtensions > 0 || dataOffset != before) TakeFirstTrace();
    }
    if (uint64_t{samplesPerTrace} * static_cast<uint64_t>(sampleBytes) > StoredTraceLimit()) {
        Fail("traces of " + std::to_string(samplesPerTrace) + " samples (" +
             std::to_string(uint64_t{samplesPerTrace} * static_cast<uint64_t>(sampleBytes)) +
             " bytes) are not supported: a trace may hold at most " + std::to_string(StoredTraceLimit()) +
             " bytes of samples");
        return false;
    }
    if (binaryLayout != segy::BinaryLayout::Rev1) FrameTraceData();
    CheckIfConstantLengthTrace();
    if (!refusal.empty()) {
        Fail(refusal);
        return false;
    }
    if (bReadError) {
        Fail("cannot read the traces: " + lastError);
        return false;
    }
    return bOpen;
}

void CSegyFileIn::Close() { stream.Close(); }

// ---------------------------------------------------------------------------
// Byte order and text header

void CSegyFileIn::CheckEBCDIC() {
    bEBCDIC = false;
    char* text = tapeHeader->TextHeader;
    constexpr int n = sizeof tapeHeader->TextHeader;
    // A header that begins with "C" (0x43) is taken as ASCII without looking
    // further. Any other is EBCDIC when it holds more EBCDIC letters and
    // digits than ASCII ones (segy::ReadsAsEbcdic): a byte of 0x80 or above
    // alone is no proof, as an ASCII header may hold a UTF-8 degree sign.
    // An EBCDIC header is translated to ASCII; then every byte outside the
    // printable ASCII range 0x20-0x7E (line ends, tabs, zeros) is a space.
    if (text[0] != 'C') {
        bEBCDIC = segy::ReadsAsEbcdic(text, n);
    }
    if (bEBCDIC) EBCDIC_to_ASCII(n, text);
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) text[i] = ' ';
    }
}

void CSegyFileIn::TakeFileHeader() {
    CheckEBCDIC();
    storedBinary = tapeHeader->BinaryHeader;
    bSwap = StoredSwapped(storedBinary);
    binaryLayout = LayoutOf(storedBinary);
    // A little-endian writer that kept revision 1's 16-bit word for the
    // revision (0x0200 for 2.0, stored 00 02) means revision 2 all the same.
    // Read so, and held as revision 2 writes it (major, then minor), so that
    // an output, whose 16-bit words go out big-endian, does not turn into a
    // revision 2 header of revision 1's widths.
    const bool little = bSwap != segy::kHostLittleEndian;
    const uint8_t word[2] = {storedBinary.MajorRevision(), storedBinary.MinorRevision()};
    const bool wordSaysTwo = little && binaryLayout == segy::BinaryLayout::Rev1 && word[0] <= 1 && word[1] == 2;
    if (wordSaysTwo) binaryLayout = word[0] == 0 ? segy::BinaryLayout::Rev20 : segy::BinaryLayout::Rev21;
    if (bSwap) SwapFileHeader();
    if (wordSaysTwo) tapeHeader->BinaryHeader.SetRevision(2, word[0]);
}

void CSegyFileIn::GetTapeHeader() {
    // After a read that met the end of the file the stream is in its error
    // state, where the seek and the read would do nothing. Clear it first,
    // as Rewind does.
    stream.Clear();
    bEOF = false;
    bReadError = false;
    contentEnded = false;
    // The header is read whole into a record of its own: one that cannot be
    // read leaves the record in memory as it was, not half replaced and then
    // translated and reversed a second time.
    SegyTapeHeaderType stored;
    if (!SeekTo(0) || !ReadExactly(&stored, sizeof stored)) return;
    *tapeHeader = stored;
    TakeFileHeader();
    Rewind(); // the first trace, past any extended text blocks
}

void CSegyFileIn::GetHeaderText(int32_t i, char* text) {
    if (i < 1 || i > 40) return;
    char* line = tapeHeader->TextHeader + (i - 1) * 80;
    line[79] = '\0'; // stays in the stored header
    const size_t len = strnlen(line, 80);
    std::memcpy(text, line, len);
    std::memset(text + len, 0, 80 - len);
}

// ---------------------------------------------------------------------------
// Reading and positioning

void CSegyFileIn::ReadFailed(const char* what) {
    bEOF = true;
    bReadError = true;
    // A closed stream refuses a seek without a reason of its own.
    lastError = std::string(what) + ": " + (stream.IsOpen() ? stream.Error() : "stream not open for reading");
}

bool CSegyFileIn::ReadExactly(void* buf, size_t n) {
    if (stream.Read(buf, n) == n) return true;
    bEOF = true;
    if (stream.IoError()) ReadFailed("read error");
    return false;
}

bool CSegyFileIn::SeekTo(int64_t offset) {
    // In the stream's error state a seek does nothing (the following read then
    // reports the end of the data again); only a seek that the system refused
    // or a closed stream is a read error.
    if (stream.Failed() && stream.IsOpen()) return true;
    if (stream.Seek(offset)) return true;
    ReadFailed("seek failed");
    return false;
}

bool CSegyFileIn::ReadTraceHeader(CSegyTrace& segy, int32_t TraceNumber, StoredTrace* from, uint64_t limit) {
    bEOF = false;
    bReadError = false;
    contentEnded = false;
    if (TraceNumber >= 0 && bConstantLength) {
        currentTrace = TraceNumber;
        if (!SeekTo(TraceOffset(TraceNumber))) return false;
    }
    const int64_t at = stream.Tell();
    if (from != nullptr) from->offset = at;
    // A data trailer is never read as traces.
    if (trailerBytes > 0 && at >= 0 && at + kSegyTraceHeaderBytes > dataEnd) {
        bEOF = true;
        return false;
    }
    if (!ReadExactly(segy.header, sizeof(SegyHeaderType))) return false;
    return TakeTraceHeader(segy, at, limit);
}

bool CSegyFileIn::TakeTraceHeader(CSegyTrace& segy, int64_t at, uint64_t limit) {
    // A revision 2 data trailer begins with a stanza line where a trace
    // header would be: the traces end there, whatever the trailer count
    // said (the rest of the file is kept as stored).
    if (binaryLayout != segy::BinaryLayout::Rev1 && !guessing && at >= 0 && at < dataEnd &&
        segy::BeginsStanza(reinterpret_cast<const char*>(segy.header), 80)) {
        TrailerFoundAt(at);
        bEOF = true;
        return false;
    }
    if (bSwap) segy.SwapHeader();
    headerRepaired = false;
    lastTraceExtensions = traceExtensions;
    extension1Repaired = false;
    if (traceExtensions > 0 && !ReadExtensions()) return false;
    traceSamples = WideCount(segy.header->SampleCount, traceExtensions > 0 ? extension1.SampleCount : 0);
    // A constantly framed file: every trace has the one count, whatever its
    // header says (the header is repaired to match the bytes read; a count
    // beyond 16 bits is left to the binary header's extended count, 0 here).
    if (framedSamples != 0 && traceSamples != framedSamples) {
        const uint16_t count = framedSamples <= 0xFFFFu ? static_cast<uint16_t>(framedSamples) : 0;
        headerRepaired = headerRepaired || segy.header->SampleCount != count;
        segy.header->SampleCount = count;
        traceSamples = framedSamples;
        ++repairedSampleCounts;
    }
    SetTraceNullsWithSensibleValues(segy);
    // Refused before anything is sized for it: a count beyond what a trace
    // may hold (a revision 2 extended count, a framing by one) is a read
    // error, never an allocation of gigabytes.
    const uint64_t bytes = uint64_t{traceSamples} * static_cast<uint64_t>(SegySampleBytes(format));
    if (bytes > limit) {
        bEOF = true;
        bReadError = true;
        contentEnded = true;
        lastError = "trace " + std::to_string(currentTrace + 1) + " holds " + std::to_string(traceSamples) +
                    " samples (" + std::to_string(bytes) + " bytes): a trace may hold at most " +
                    std::to_string(limit) + " bytes of samples";
        return false;
    }
    // Nor are the samples of a trace whose header claims more than stands
    // before the trailer: like a trace that the end of the file cuts short,
    // it is not delivered (its count would read the trailer as samples).
    // (Its own additional headers: a trace may carry fewer than the most.)
    const int64_t headers = kSegyTraceHeaderBytes + int64_t{kSegyTraceHeaderExtensionBytes} * lastTraceExtensions;
    if (trailerBytes > 0 && at >= 0 && at + headers + static_cast<int64_t>(bytes) > dataEnd) {
        bEOF = true;
        return false;
    }
    return true;
}

const unsigned char* CSegyFileIn::ViewSamples(uint32_t c) {
    const int width = SegySampleBytes(format);
    // A trace of 65535 samples of 8 bytes fits the stream's buffer, so the
    // samples are decoded straight from the bytes read; a longer revision 2
    // trace fits as far as ReadTraceHeader lets one through.
    static_assert(SegyStream::kBufferBytes >= 65535u * 8u && kMaxTraceSampleBytes <= SegyStream::kBufferBytes);
    const unsigned char* raw = stream.ReadView(size_t{c} * static_cast<size_t>(width));
    if (raw == nullptr) {
        bEOF = true;
        if (stream.IoError()) ReadFailed("read error");
        // For IBM, IEEE and 16-bit samples the stream is usable again at once;
        // 32- and 8-bit samples leave it in its error state until a rewind.
        if (format == kFormatIbmFloat || format == kFormatIeeeFloat || format == kFormatInt16) stream.Clear();
    }
    return raw;
}

void CSegyFileIn::FinishTrace(CSegyTrace& segy) {
    SegyHeaderType& h = *segy.header;
    const double start = h.DelayRecordingTime * 0.001; // ms -> s
    // An interval of 0 (a revision 2 extended interval that 16 bits cannot
    // hold) repairs nothing.
    if (sampleInterval != 0 && h.SampleInterval != sampleInterval &&
        (h.SampleInterval <= 0 || h.SampleInterval > 10 * static_cast<int32_t>(sampleInterval))) {
        h.SampleInterval = sampleInterval;
        ++repairedSampleIntervals;
        headerRepaired = true;
    }
    const int64_t span = int64_t{h.SampleInterval} * int64_t{traceSamples}; // us
    const double end = static_cast<double>(span) * 1e-6 + start;
    if (start < minStartTime) minStartTime = start;
    if (end > maxEndTime) maxEndTime = end;
    ++currentTrace;
}

void CSegyFileIn::Read(CSegyTrace& segy, int32_t TraceNumber) {
    if (!ReadTraceHeader(segy, TraceNumber)) return;
    // A trace in memory states its count in its header where 16 bits hold
    // it, also when the file gives it in Extension 1 (bytes 137-140) alone.
    if (traceSamples <= 0xFFFFu) segy.header->SampleCount = static_cast<uint16_t>(traceSamples);
    segy.ReAllocate(traceSamples);

    bool stop = false;
    ReadDataAndConvertToDoubleArrayCalledDataInSegyT(segy, static_cast<int32_t>(traceSamples), stop);
    if (stop) return;

    // A pre-filter that GSL could not run (no memory for its plan) would
    // deliver the trace unfiltered as if filtered: the data ends there, as a
    // read error. Corners that define no filter leave the trace as it is.
    segy.fftError = 0;
    if (bPreFilter && !segy.FFTFilter(nullptr, 0, preFilterLow, preFilterHigh, preFilterTaper) && segy.fftError != 0) {
        bEOF = true;
        bReadError = true;
        lastError = std::string("the pre-filter's FFT failed: ") + gsl_strerror(segy.fftError);
        return;
    }
    if (bComputeEnvelope) {
        tapeHeader->BinaryHeader.FormatCode = kFormatIbmFloat;
        segy.Envelope(envelopePower);
    }
    FinishTrace(segy);
}

const unsigned char* CSegyFileIn::ReadStored(CSegyTrace& segy, StoredTrace* from) {
    if (SegySampleBytes(format) == 0) { // Open refuses such files
        bEOF = true;
        return nullptr;
    }
    if (!ReadTraceHeader(segy, -1, from, StoredTraceLimit())) return nullptr;
    const unsigned char* raw = ViewSamples(traceSamples);
    if (raw != nullptr) FinishTrace(segy);
    if (from != nullptr) from->asStored = !headerRepaired;
    return raw;
}

long CSegyFileIn::ReadStoredWindowWith(CSegyTrace& segy, StoredTrace* from, long most, EachStored each, void* ctx) {
    // Traces with additional headers, and formats without a width, are read
    // one by one.
    const auto width = static_cast<uint64_t>(SegySampleBytes(format));
    if (most <= 0 || traceExtensions > 0 || width == 0 || !stream.MappedForReading()) return 0;
    const int64_t start = stream.Tell();
    size_t have = 0;
    const unsigned char* base = start < 0 ? nullptr : stream.MappedAhead(kSegyTraceHeaderBytes, have);
    if (base == nullptr) return 0;
    // The most samples a trace can hold once its header is taken: its own
    // count (or the extended one), a framing's, or the binary header's for
    // a count of 0. A trace whose longest reading does not lie in the window
    // is left to ReadStored, untouched.
    const uint64_t fallback = std::max<uint64_t>(framedSamples, tapeHeader->BinaryHeader.ReelSampleCount);
    // The walk holds nothing but plain values: a file cut short under the
    // window ends it with a SIGBUS (SegyStream::Touch).
    struct Walk {
        CSegyFileIn& in;
        CSegyTrace& segy;
        StoredTrace* from;
        long most;
        EachStored each;
        void* ctx;
        const unsigned char* base;
        int64_t start;
        uint64_t have, width, fallback;
        int64_t at;
        long delivered = 0;
        void operator()() {
            const uint64_t limit = in.StoredTraceLimit();
            while (delivered < most) {
                const auto off = static_cast<uint64_t>(at - start);
                if (off + kSegyTraceHeaderBytes > have) return;
                const unsigned char* h = base + off;
                uint16_t count16;
                std::memcpy(&count16, h + 114, sizeof count16); // bytes 115-116
                if (in.bSwap) count16 = __builtin_bswap16(count16);
                const uint64_t longest = std::max<uint64_t>(in.WideCount(count16, 0), fallback);
                if (off + kSegyTraceHeaderBytes + longest * width > have) return;
                // From here on as ReadStored takes the trace.
                in.bEOF = false;
                in.bReadError = false;
                in.contentEnded = false;
                if (from != nullptr) from->offset = at;
                if (in.trailerBytes > 0 && at + kSegyTraceHeaderBytes > in.dataEnd) {
                    in.bEOF = true;
                    return;
                }
                std::memcpy(segy.header, h, sizeof(SegyHeaderType));
                at += kSegyTraceHeaderBytes;
                if (!in.TakeTraceHeader(segy, at - kSegyTraceHeaderBytes, limit)) return;
                const unsigned char* raw = h + kSegyTraceHeaderBytes;
                at += static_cast<int64_t>(uint64_t{in.traceSamples} * width);
                in.FinishTrace(segy);
                if (from != nullptr) from->asStored = !in.headerRepaired;
                ++delivered;
                if (!each(ctx, raw)) return;
            }
        }
    } walk{*this, segy, from, most, each, ctx, base, start, have, width, fallback, start};
    const bool whole = stream.Touch(walk);
    stream.Seek(walk.at); // in the error state (a SIGBUS) it stays where it failed
    if (!whole) {
        bEOF = true;
        bReadError = true;
        lastError = "read error: " + stream.Error();
    }
    return walk.delivered;
}

bool CSegyFileIn::SeekToTraceAt(int64_t offset, int64_t index) {
    bEOF = false;
    bReadError = false;
    contentEnded = false;
    currentTrace = index;
    return SeekTo(offset);
}

void CSegyFileIn::ReadDataAndConvertToDoubleArrayCalledDataInSegyT(CSegyTrace& segy, int32_t n, bool& pShouldReturn) {
    pShouldReturn = false;
    const uint32_t c = traceSamples;          // of the trace whose header was read last
    if (SegySampleBytes(format) == 0) return; // Open refuses such files
    const unsigned char* raw = ViewSamples(c);
    if (raw == nullptr) {
        pShouldReturn = true;
        return;
    }
    // Samples at or past the trace's length are discarded, as the trace's
    // index operator would.
    const uint32_t m = std::min<uint32_t>(n < 0 ? 0u : static_cast<uint32_t>(n), std::min(c, segy.nSamples));
    segy::DecodeSamples(format, raw, c, bSwap, segy.data.get(), m);
}

void CSegyFileIn::SkipToTrace(int32_t TraceNumber) {
    if (TraceNumber >= 0 && bConstantLength) {
        currentTrace = TraceNumber;
        SeekTo(TraceOffset(TraceNumber));
    }
}

void CSegyFileIn::Rewind() {
    stream.Clear();
    bEOF = false;
    bReadError = false;
    contentEnded = false;
    currentTrace = 0;
    repairedSampleCounts = 0;
    repairedSampleIntervals = 0;
    SeekTo(dataOffset);
}

void CSegyFileIn::ReadHeaderOnly(CSegyTrace& segy, int32_t TraceNumber) {
    bEOF = false;
    bReadError = false;
    contentEnded = false;
    if (TraceNumber >= 0) {
        currentTrace = TraceNumber;
        if (!SeekTo(TraceOffset(TraceNumber))) return;
    }
    // Past the end of a constant-length file: the last trace. A file without
    // a whole trace has no last trace to fall back on.
    if (bConstantLength && currentTrace >= nTraces && nTraces > 0) {
        currentTrace = nTraces - 1;
        if (!SeekTo(TraceOffset(currentTrace))) return;
    }
    if (!ReadExactly(segy.header, sizeof(SegyHeaderType))) return;
    if (bSwap) segy.SwapHeader();
    // The samples are passed over, not read: a trace whose samples the file
    // cuts short still gives its header, and the next read meets the end.
    // In a file of varying lengths by this trace's own count (0 taken as
    // the file's, as Read takes it), so that the next header is a header.
    int64_t skip = traceBytes - kSegyTraceHeaderBytes;
    if (!bConstantLength) {
        uint32_t count = framedSamples != 0 ? framedSamples : WideCount(segy.header->SampleCount, 0);
        if (count == 0) count = samplesPerTrace;
        skip = TraceHeaderBytes() - kSegyTraceHeaderBytes + int64_t{sampleBytes} * count;
    }
    if (!SeekTo(stream.Tell() + skip)) return;
    ++currentTrace;
}

void CSegyFileIn::jumpInFile(CSegyTrace& segy) {
    bEOF = false;
    bReadError = false;
    contentEnded = false;
    const int64_t p = stream.Tell();
    if (p < 0) { // closed, or in the error state of a read that met the end
        bEOF = true;
        if (!stream.IsOpen()) ReadFailed("read error");
        return;
    }
    for (int shift = 0; shift < 20000; ++shift) {
        if (!SeekTo(p + shift) || !ReadExactly(segy.header, sizeof(SegyHeaderType))) return;
        if (bSwap) segy.SwapHeader();
        if (sensibleHeaderValues(segy)) return;
    }
    bEOF = true; // no plausible trace header within 20000 bytes
}

uint32_t CSegyFileIn::WideCount(uint16_t count, uint32_t own) const {
    // Revision 2: a trace of more than 65535 samples gives its count in its
    // Trace Header Extension 1 (bytes 137-140) or, for every trace, in the
    // binary header's extended count (3269-3272); bytes 115-116 then hold 0
    // or the count's low 16 bits.
    // Extension 1's count, where it gives one, is the trace's (it overrides
    // 115-116, which then hold 0, its low 16 bits, or a writer's guess).
    if (own != 0) return own;
    const uint32_t wide = extendedSampleCount;
    if (wide > 0xFFFFu && (count == 0 || count == (wide & 0xFFFFu))) return wide;
    return count;
}

bool CSegyFileIn::sensibleHeaderValues(CSegyTrace& segy) {
    const SegyHeaderType& h = *segy.header;
    return h.SampleCount >= 250 && h.SampleCount <= 10000 && h.SampleInterval >= 0 && h.Year >= 1990 &&
           h.Year <= 2020 && h.DayOfYear >= 0 && h.DayOfYear <= 365 && h.Hour >= 0 && h.Hour <= 24 && h.Minute >= 0 &&
           h.Minute <= 59 && h.Second >= 0 && h.Second <= 59 && h.TimeBasisCode >= 0 && h.TimeBasisCode <= 999 &&
           h.CoordinateUnits >= 0 && h.CoordinateUnits <= 10 && h.DelayRecordingTime >= 0 &&
           h.DelayRecordingTime <= 10000;
}

void CSegyFileIn::IsSampleSizeSensible(CSegyTrace& segy, bool& pShouldReturn) {
    (void)segy; // every 16-bit sample count is accepted
    pShouldReturn = false;
}

void CSegyFileIn::SetTraceNullsWithSensibleValues(CSegyTrace& segy) {
    SegyHeaderType& h = *segy.header;
    // A revision 2 count beyond 16 bits, or one that Extension 1 gives
    // (bytes 137-140), leaves bytes 115-116 at 0 as stored. A repair is
    // counted only where a value was written.
    if (h.SampleCount == 0 && traceSamples == 0) {
        h.SampleCount = tapeHeader->BinaryHeader.ReelSampleCount;
        headerRepaired = headerRepaired || h.SampleCount != 0;
        traceSamples = h.SampleCount;
        // A revision 2 file may give the count in its binary header only.
        if (extendedSampleCount == 0 && h.SampleCount != 0) ++repairedSampleCounts;
    }
    if (h.SampleInterval == 0 && tapeHeader->BinaryHeader.ReelSampleInterval != 0) {
        h.SampleInterval = static_cast<int16_t>(tapeHeader->BinaryHeader.ReelSampleInterval);
        ++repairedSampleIntervals;
        headerRepaired = true;
    }
}

void CSegyFileIn::SetPreFilter(double low, double high, double taper) {
    bPreFilter = true;
    preFilterLow = low;
    preFilterHigh = high;
    preFilterTaper = taper;
}

void CSegyFileIn::SetComputeEnvelope(bool on, double power) {
    bComputeEnvelope = on;
    envelopePower = power;
}
