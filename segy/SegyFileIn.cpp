// Opening a SEG-Y file and detecting its layout.
#include "segy/SegyFileIn.h"

#include <algorithm>
#include <cstring>

#include "segy/TextEncoding.h"

CSegyFileIn::CSegyFileIn() : histogram(std::make_unique<int32_t[]>(10000)) { bEBCDIC = false; }

CSegyFileIn::~CSegyFileIn() = default;

void CSegyFileIn::Close() { stream.Close(); }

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
    if (!stream.OpenRead(filename)) {
        Fail("cannot be opened: " + stream.Error());
        return false;
    }
    stream.Seek(0, SEEK_END);
    fileSize = stream.Tell();
    stream.Seek(0, SEEK_SET);
    if (fileSize < kSegyTapeHeaderBytes) {
        Fail(fileSize < 0 ? "cannot be read: " + stream.Error()
                          : "not a SEG-Y file (shorter than the 3600-byte file header)");
        return false;
    }
    if (stream.Read(tapeHeader->TextHeader, sizeof tapeHeader->TextHeader) != sizeof tapeHeader->TextHeader ||
        stream.Read(&tapeHeader->BinaryHeader, sizeof tapeHeader->BinaryHeader) !=
            sizeof tapeHeader->BinaryHeader) {
        Fail("cannot read the file header: " + (stream.IoError() ? stream.Error() : "file too short"));
        return false;
    }
    CheckEBCDIC();
    currentTrace = 0;

    // Byte order: a format code of 1 to 8 read in host order means the file
    // is in host order. A big-endian code 1 (bytes 00 01) reads 256 on a
    // little-endian host, so such a file is reversed.
    SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader;
    bSwap = !(bin.FormatCode >= 1 && bin.FormatCode <= 8);
    format = SwapIf(bin.FormatCode);
    samplesPerTrace = SwapIf(bin.ReelSampleCount);
    sampleInterval = static_cast<int16_t>(SwapIf(bin.ReelSampleInterval));
    if (bSwap) SwapFileHeader();

    // The first trace header may correct the file's sample count and interval.
    stream.Seek(kSegyTapeHeaderBytes);
    {
        CSegyTrace first(static_cast<int>(samplesPerTrace));
        // A partial header (a file ending inside it) is no trace header.
        if (stream.Read(first.header, sizeof(SegyHeaderType)) == sizeof(SegyHeaderType)) {
            const uint16_t count = SwapIf(first.header->SampleCount);
            if (count != 0 && count != bin.ReelSampleCount) {
                samplesPerTrace = count;
                bin.ReelSampleCount = count;
            }
            const int16_t interval = SwapIf(first.header->SampleInterval);
            if (interval != 0 && static_cast<uint16_t>(interval) != bin.ReelSampleInterval) {
                sampleInterval = interval;
                bin.ReelSampleInterval = static_cast<uint16_t>(interval);
            }
        }
    }

    sampleBytes = SegySampleBytes(format);
    if (sampleBytes == 0) {
        sampleBytes = 4;
        Fail("sample format code " + std::to_string(format) + " is not supported");
        return false;
    }
    CheckIfConstantLengthTrace();
    return bOpen;
}

void CSegyFileIn::CheckEBCDIC() {
    bEBCDIC = false;
    char* text = tapeHeader->TextHeader;
    constexpr int n = sizeof tapeHeader->TextHeader;
    // A header that begins with "C" (0x43) is taken as ASCII without looking
    // further; otherwise any byte of 0x80 or above marks it as EBCDIC.
    if (text[0] != 'C') {
        bEBCDIC = std::any_of(text, text + n, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    if (bEBCDIC) EBCDIC_to_ASCII(n, text);
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) text[i] = ' ';
    }
}

void CSegyFileIn::CheckIfConstantLengthTrace() {
    traceBytes = sampleBytes * static_cast<int32_t>(samplesPerTrace) + kSegyTraceHeaderBytes;
    nTraces = (fileSize - kSegyTapeHeaderBytes) / traceBytes; // a trailing partial trace is not counted
    bConstantLength = true;
    const uint16_t reelCount = tapeHeader->BinaryHeader.ReelSampleCount;

    Rewind();
    CSegyTrace trace(static_cast<int>(samplesPerTrace));
    for (int k = 0; k < 100; ++k) {
        Read(trace, -1);
        if (bEOF) break;
        if (trace.header->SampleCount != reelCount) {
            bConstantLength = false;
            break;
        }
    }

    // The second-to-last whole trace must also have the file's length. With
    // fewer than two whole traces there is no such trace: the traces read
    // above settle it.
    if (nTraces >= 2) {
        Rewind();
        stream.Seek(TraceOffset(nTraces - 2));
        Read(trace, -1);
        if (bEOF || trace.header->SampleCount != reelCount) {
            bConstantLength = false;
            minStartTime = 1e38;
            maxEndTime = -1e38;
        }
    }
    Rewind();
}

bool CSegyFileIn::sensibleHeaderValues(CSegyTrace& segy) {
    const SegyHeaderType& h = *segy.header;
    return h.SampleCount >= 250 && h.SampleCount <= 10000 && h.SampleInterval >= 0 && h.Year >= 1990 &&
           h.Year <= 2020 && h.DayOfYear >= 0 && h.DayOfYear <= 365 && h.Hour >= 0 && h.Hour <= 24 &&
           h.Minute >= 0 && h.Minute <= 59 && h.Second >= 0 && h.Second <= 59 && h.TimeBasisCode >= 0 &&
           h.TimeBasisCode <= 999 && h.CoordinateUnits >= 0 && h.CoordinateUnits <= 10 &&
           h.DelayRecordingTime >= 0 && h.DelayRecordingTime <= 10000;
}

void CSegyFileIn::GetHeaderText(int32_t i, char* text) {
    if (i < 1 || i > 40) return;
    char* line = tapeHeader->TextHeader + (i - 1) * 80;
    line[79] = '\0'; // stays in the stored header
    const size_t len = strnlen(line, 80);
    std::memcpy(text, line, len);
    std::memset(text + len, 0, 80 - len);
}
