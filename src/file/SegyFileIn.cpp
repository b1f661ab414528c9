// Opening a SEG-Y file and detecting its layout.
#include "file/SegyFileIn.h"

#include <algorithm>
#include <cstring>

#include "format/TextDetection.h"
#include "format/TextEncoding.h"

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
        stream.Read(&tapeHeader->BinaryHeader, sizeof tapeHeader->BinaryHeader) != sizeof tapeHeader->BinaryHeader) {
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
    storedSampleCount = bin.ReelSampleCount;
    firstTraceSampleCount = 0;
    framing = Framing::TraceHeaders;
    framedSamples = 0;
    if (!ReadExtendedText()) return false;

    // The first trace header may correct the file's sample count and interval.
    stream.Seek(dataOffset);
    {
        CSegyTrace first(static_cast<int>(samplesPerTrace));
        // A partial header (a file ending inside it) is no trace header.
        if (stream.Read(first.header, sizeof(SegyHeaderType)) == sizeof(SegyHeaderType)) {
            const uint16_t count = SwapIf(first.header->SampleCount);
            firstTraceSampleCount = count;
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
    // Revision 2 trace header extensions would be read as samples and the
    // samples as the next headers: refuse rather than write garbage.
    if (RevisionMajor() >= 2 && bin.AdditionalTraceHeaders != 0) {
        Fail("SEG-Y revision 2 trace header extensions (bytes 3507-3508: " +
             std::to_string(bin.AdditionalTraceHeaders) + " per trace) are not supported");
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
    // A byte of 0x80 or above alone is no proof: an ASCII header may hold a
    // UTF-8 degree sign. The header must also read as EBCDIC, with more
    // EBCDIC letters and digits than ASCII ones.
    if (text[0] != 'C') {
        bEBCDIC = segy::ReadsAsEbcdic(text, n);
    }
    if (bEBCDIC) EBCDIC_to_ASCII(n, text);
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) text[i] = ' ';
    }
}

void CSegyFileIn::CheckIfConstantLengthTrace() {
    traceBytes = sampleBytes * static_cast<int32_t>(samplesPerTrace) + kSegyTraceHeaderBytes;
    nTraces = (fileSize - dataOffset) / traceBytes; // a trailing partial trace is not counted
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
           h.Year <= 2020 && h.DayOfYear >= 0 && h.DayOfYear <= 365 && h.Hour >= 0 && h.Hour <= 24 && h.Minute >= 0 &&
           h.Minute <= 59 && h.Second >= 0 && h.Second <= 59 && h.TimeBasisCode >= 0 && h.TimeBasisCode <= 999 &&
           h.CoordinateUnits >= 0 && h.CoordinateUnits <= 10 && h.DelayRecordingTime >= 0 &&
           h.DelayRecordingTime <= 10000;
}

void CSegyFileIn::GetHeaderText(int32_t i, char* text) {
    if (i < 1 || i > 40) return;
    char* line = tapeHeader->TextHeader + (i - 1) * 80;
    line[79] = '\0'; // stays in the stored header
    const size_t len = strnlen(line, 80);
    std::memcpy(text, line, len);
    std::memset(text + len, 0, 80 - len);
}

bool CSegyFileIn::ReadExtendedText() {
    using segy::kTextBlockBytes;
    extendedText.clear();
    dataOffset = kSegyTapeHeaderBytes;
    const SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader;
    const int count = bin.ExtendedTextHeaders;
    // Any other negative count is no SEG-Y count at all: a rev 0 file's
    // unassigned bytes.
    if (count == 0 || count < -1) return true;
    const bool saysRev1 = RevisionMajor() >= 1;
    const int64_t room = (fileSize - kSegyTapeHeaderBytes) / kTextBlockBytes; // whole blocks the file holds
    std::vector<char> blocks;
    auto readBlock = [&](int64_t k) {
        blocks.resize(static_cast<size_t>(k + 1) * kTextBlockBytes);
        return stream.Read(blocks.data() + k * kTextBlockBytes, kTextBlockBytes) == size_t{kTextBlockBytes};
    };
    stream.Seek(kSegyTapeHeaderBytes);

    if (count > 0) {
        if (count > room) {
            if (!saysRev1) return true;
            Fail("the binary header counts " + std::to_string(count) +
                 " extended text blocks (bytes 3505-3506), but the file ends inside them");
            return false;
        }
        bool text = true;
        for (int k = 0; k < count; ++k) {
            if (!readBlock(k)) {
                Fail("cannot read the extended text blocks: " + (stream.IoError() ? stream.Error() : "file too short"));
                return false;
            }
            text = text && segy::ReadsAsText(blocks.data() + static_cast<size_t>(k) * kTextBlockBytes, kTextBlockBytes);
        }
        // The binary header's trace length explains the file only with the blocks.
        const int64_t width = SegySampleBytes(format);
        const int64_t traceLength = kSegyTraceHeaderBytes + width * storedSampleCount;
        const int64_t after = fileSize - kSegyTapeHeaderBytes - int64_t{count} * kTextBlockBytes;
        const bool tiles = width != 0 && storedSampleCount != 0 && after > 0 && after % traceLength == 0 &&
                           (fileSize - kSegyTapeHeaderBytes) % traceLength != 0;
        if (!(saysRev1 || text || tiles)) return true; // a rev 0 file: the bytes are traces
    } else {
        // -1: the blocks run up to and including the one with ((SEG: EndText)).
        // The search ends at the first block that is not text.
        bool found = false;
        for (int64_t k = 0; k < room && !found; ++k) {
            if (!readBlock(k)) break;
            const char* block = blocks.data() + k * kTextBlockBytes;
            found = segy::HoldsEndTextStanza(block, kTextBlockBytes);
            if (!found && !segy::ReadsAsText(block, kTextBlockBytes)) break;
        }
        if (!found) {
            if (!saysRev1) return true;
            Fail("the binary header's extended text count is -1 (bytes 3505-3506), but no text block ends "
                 "with the stanza ((SEG: EndText))");
            return false;
        }
    }
    extendedText = std::move(blocks);
    dataOffset = kSegyTapeHeaderBytes + static_cast<int64_t>(extendedText.size());
    return true;
}

CSegyFileIn::Framing CSegyFileIn::FrameByConstantCount() {
    const int64_t data = fileSize - dataOffset;
    const std::pair<uint16_t, Framing> candidates[] = {{storedSampleCount, Framing::BinaryHeaderCount},
                                                       {firstTraceSampleCount, Framing::FirstTraceCount}};
    for (const auto& [count, source] : candidates) {
        if (count == 0) continue;
        const int64_t length = kSegyTraceHeaderBytes + int64_t{sampleBytes} * count;
        if (data <= 0 || data % length != 0) continue;
        framing = source;
        framedSamples = count;
        samplesPerTrace = count;
        tapeHeader->BinaryHeader.ReelSampleCount = count;
        traceBytes = static_cast<int32_t>(length);
        nTraces = data / length;
        bConstantLength = true;
        Rewind();
        return source;
    }
    return Framing::TraceHeaders;
}

int CSegyFileIn::RevisionMajor() const {
    // Revision 1 writes a 16-bit word with the binary point between its bytes
    // (0x0100 for 1.0); revision 2 writes two bytes, major then minor, which
    // a little-endian writer leaves in that order. Either way the major
    // number is the word's high byte or the file's byte 3501.
    const uint16_t word = tapeHeader->BinaryHeader.RevisionNumber; // host order
    const int byte3501 = bSwap ? word >> 8 : word & 0xFF;
    return std::max(byte3501, word >> 8);
}
