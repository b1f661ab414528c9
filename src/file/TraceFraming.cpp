// Where the traces of an input file begin and how long each one is: the
// extended text blocks after the binary header (SEG-Y revision 1 and later),
// the revision number, whether every trace has one length, and the framing
// by one sample count for a file whose trace headers do not add up.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "file/SegyFileIn.h"
#include "format/TextDetection.h"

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

int CSegyFileIn::RevisionMajor() const {
    // Revision 1 writes a 16-bit word with the binary point between its bytes
    // (0x0100 for 1.0); revision 2 writes two bytes, major then minor, which
    // a little-endian writer leaves in that order. Either way the major
    // number is the word's high byte or the file's byte 3501.
    const uint16_t word = tapeHeader->BinaryHeader.RevisionNumber; // host order
    const int byte3501 = bSwap ? word >> 8 : word & 0xFF;
    return std::max(byte3501, word >> 8);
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
    // A read that failed settles nothing: the reason is kept for the caller.
    std::string failure = bReadError ? lastError : std::string();

    // The second-to-last whole trace must also have the file's length. With
    // fewer than two whole traces there is no such trace: the traces read
    // above settle it.
    if (failure.empty() && nTraces >= 2) {
        Rewind();
        if (SeekTo(TraceOffset(nTraces - 2))) Read(trace, -1);
        if (bReadError) {
            failure = lastError;
        } else if (bEOF || trace.header->SampleCount != reelCount) {
            bConstantLength = false;
            minStartTime = 1e38;
            maxEndTime = -1e38;
        }
    }
    Rewind();
    if (!failure.empty()) {
        bEOF = true;
        bReadError = true;
        lastError = failure;
    }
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
