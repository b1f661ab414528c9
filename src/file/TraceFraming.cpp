// SPDX-License-Identifier: GPL-3.0-or-later
// Where the traces of an input file begin and how long each one is: the
// extended text blocks after the binary header (SEG-Y revision 1 and later),
// the revision number, whether every trace has one length, and the framing
// by one sample count for a file whose trace headers do not add up.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "file/SegyFileIn.h"
#include "format/ByteOrder.h"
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
    // A revision 2 header keeps bytes 3501 and 3502 where they are.
    if (binaryLayout != segy::BinaryLayout::Rev1) return tapeHeader->BinaryHeader.MajorRevision();
    // Revision 1 writes a 16-bit word with the binary point between its bytes
    // (0x0100 for 1.0); revision 2 writes two bytes, major then minor, which
    // a little-endian writer leaves in that order. Either way the major
    // number is the word's high byte or the file's byte 3501. Some writers
    // store the revision as a plain integer (1 for 1.0): a word of 1 to 255
    // is that number in either byte order, so that a little-endian file
    // holding 01 00 and its big-endian output holding 00 01 (the same word)
    // are framed alike.
    const uint16_t word = tapeHeader->BinaryHeader.RevisionNumber; // host order
    const int byte3501 = bSwap ? word >> 8 : word & 0xFF;
    const int plain = word <= 0xFF ? word : 0;
    return std::max({byte3501, word >> 8, plain});
}

int CSegyFileIn::RevisionMinor() const {
    if (binaryLayout != segy::BinaryLayout::Rev1) return tapeHeader->BinaryHeader.MinorRevision();
    // Revision 1's word: the major number in its high byte, the minor in its low one.
    const uint16_t word = tapeHeader->BinaryHeader.RevisionNumber; // host order
    return (word >> 8) == RevisionMajor() ? word & 0xFF : word >> 8;
}

bool CSegyFileIn::TakeRev2Framing() {
    if (binaryLayout == segy::BinaryLayout::Rev1) return true;
    const SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader;
    if (bin.TrailerStanzas < 0) {
        Fail("the binary header's data trailer count (bytes 3529-3532) is " + std::to_string(bin.TrailerStanzas) +
             (bin.TrailerStanzas == -1 ? ", an unknown number of stanzas" : ", not a count") +
             ": where the traces end cannot be told");
        return false;
    }
    if (bin.FirstTraceOffset != 0) {
        // The bytes between the text blocks and the first trace are the
        // writer's own; they go into the output as stored.
        const int64_t textEnd = dataOffset;
        if (bin.FirstTraceOffset < static_cast<uint64_t>(textEnd) ||
            bin.FirstTraceOffset > static_cast<uint64_t>(fileSize)) {
            Fail("the binary header's first trace offset (bytes 3521-3528) is " + std::to_string(bin.FirstTraceOffset) +
                 ", outside bytes " + std::to_string(textEnd) + " to " + std::to_string(fileSize) + " of the file");
            return false;
        }
        const auto first = static_cast<int64_t>(bin.FirstTraceOffset);
        preTraceBytes.resize(static_cast<size_t>(first - textEnd));
        if (!preTraceBytes.empty() &&
            (!stream.Seek(textEnd) ||
             stream.Read(preTraceBytes.data(), preTraceBytes.size()) != preTraceBytes.size())) {
            Fail("cannot read the bytes before the first trace: " +
                 (stream.IoError() ? stream.Error() : "file too short"));
            return false;
        }
        dataOffset = first;
    }
    // Where the trailer count puts the end of the traces; FrameTraceData
    // checks it against the traces and the other counts.
    trailerBytes = std::min(int64_t{bin.TrailerStanzas} * segy::kTextBlockBytes, fileSize - dataOffset);
    dataEnd = fileSize - trailerBytes;
    return true;
}

void CSegyFileIn::TakeFirstTrace() {
    SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader;
    samplesPerTrace = storedSampleCount;
    bin.ReelSampleCount = binaryCount16;
    bin.ReelSampleInterval = binaryInterval;
    sampleInterval = static_cast<int16_t>(binaryInterval);
    firstTraceSampleCount = 0;
    stream.Clear();
    SegyHeaderType h{};
    // A partial header (a file ending inside it) is no trace header.
    if (!stream.Seek(dataOffset) || stream.Read(&h, sizeof h) != sizeof h) {
        stream.Clear();
        return;
    }
    uint32_t own = 0; // Extension 1's count (bytes 137-140)
    if (traceExtensions > 0) {
        SegyHeaderExtension1Type e{};
        if (stream.Read(&e, sizeof e) == sizeof e) {
            if (bSwap) segy::SwapTraceHeaderExtension1(e);
            own = e.SampleCount;
        }
        stream.Clear();
    }
    const uint32_t count = WideCount(SwapIf(h.SampleCount), own);
    firstTraceSampleCount = count;
    if (count != 0 && count != samplesPerTrace) {
        samplesPerTrace = count;
        if (count <= 0xFFFFu) bin.ReelSampleCount = static_cast<uint16_t>(count);
    }
    const int16_t interval = SwapIf(h.SampleInterval);
    if (interval != 0 && static_cast<uint16_t>(interval) != bin.ReelSampleInterval) {
        sampleInterval = interval;
        bin.ReelSampleInterval = static_cast<uint16_t>(interval);
    }
}

bool CSegyFileIn::StanzaAt(int64_t p) {
    char line[80];
    stream.Clear();
    if (p < 0 || p + static_cast<int64_t>(sizeof line) > fileSize || !stream.Seek(p) ||
        stream.Read(line, sizeof line) != sizeof line) {
        stream.Clear();
        return false;
    }
    return segy::BeginsStanza(line, sizeof line);
}

int64_t CSegyFileIn::TraceBytesAt(int64_t p, bool* counted) {
    if (counted != nullptr) *counted = false;
    if (StanzaAt(p)) return 0;
    SegyHeaderType h{};
    if (!stream.Seek(p) || stream.Read(&h, sizeof h) != sizeof h) {
        stream.Clear();
        return -1;
    }
    uint32_t own = 0;
    int64_t extensions = traceExtensions;
    if (traceExtensions > 0) {
        SegyHeaderExtension1Type e{};
        if (stream.Read(&e, sizeof e) != sizeof e) {
            stream.Clear();
            return -1;
        }
        if (bSwap) segy::SwapTraceHeaderExtension1(e);
        own = e.SampleCount;
        // A trace may carry fewer additional headers than the most the
        // binary header allows, never more.
        if (e.AdditionalTraceHeaders > traceExtensions) return -1;
        if (e.AdditionalTraceHeaders != 0) extensions = e.AdditionalTraceHeaders;
    }
    uint32_t count = WideCount(SwapIf(h.SampleCount), own);
    if (counted != nullptr) *counted = count != 0 && count == samplesPerTrace;
    if (count == 0) count = samplesPerTrace;
    return kSegyTraceHeaderBytes + int64_t{kSegyTraceHeaderExtensionBytes} * extensions + int64_t{sampleBytes} * count;
}

void CSegyFileIn::FindFirstTrace() {
    const SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader;
    if (bin.FirstTraceOffset != 0 || storedSampleCount == 0) return;
    const int64_t length = TraceHeaderBytes() + int64_t{sampleBytes} * storedSampleCount;
    bool counted = false;
    // A first trace where the text blocks end: nothing to find. (Traces are
    // counted here by the binary header's count: the first trace header
    // read so far may be other bytes.)
    const uint32_t taken = samplesPerTrace;
    samplesPerTrace = storedSampleCount;
    if (TraceBytesAt(dataOffset, &counted) > 0 && counted) {
        samplesPerTrace = taken;
        return;
    }
    samplesPerTrace = taken; // TakeFirstTrace settles it again after a shift
    // The file's bytes after the text blocks, up to the trailer and without
    // one, are whole traces of the binary header's count after some bytes of
    // the writer's own: the first trace begins after the remainder.
    for (const int64_t end : {dataEnd, fileSize}) {
        const int64_t r = (end - dataOffset) % length;
        if (r <= 0 || end - dataOffset < length) continue;
        // The first two traces there must each give that count themselves
        // (a trace of a file whose lengths vary may lie anywhere).
        samplesPerTrace = storedSampleCount;
        const int64_t there = TraceBytesAt(dataOffset + r, &counted);
        bool next = counted;
        if (next && dataOffset + r + length < end)
            next = TraceBytesAt(dataOffset + r + length, &next) == length && next;
        samplesPerTrace = taken;
        if (there != length || !next) continue;
        preTraceBytes.resize(static_cast<size_t>(r));
        if (!stream.Seek(dataOffset) ||
            stream.Read(preTraceBytes.data(), preTraceBytes.size()) != preTraceBytes.size()) {
            stream.Clear();
            preTraceBytes.clear();
            return;
        }
        dataOffset += r;
        // The output states where its first trace begins.
        tapeHeader->BinaryHeader.FirstTraceOffset = static_cast<uint64_t>(dataOffset);
        framingNotes.push_back("the binary header's first trace offset (bytes 3521-3528) is 0, but the traces begin "
                               "at byte " +
                               std::to_string(dataOffset + 1) + ": the " + std::to_string(r) +
                               " bytes before them are copied as stored, and the output's offset states " +
                               std::to_string(dataOffset));
        return;
    }
}

void CSegyFileIn::FrameTraceData() {
    const SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader;
    const int64_t stated = bin.TrailerStanzas;
    if (stated <= 0) return; // a stanza met where a trace was expected ends the traces as it is read
    const int64_t length = TraceHeaderBytes() + int64_t{sampleBytes} * samplesPerTrace;
    const int64_t byCount = dataEnd; // where the trailer count puts the first stanza
    auto tiled = [&](int64_t end) { return end >= dataOffset && (end - dataOffset) % length == 0; };
    bool counted = false;
    // The counts agree: whole traces of one length up to where the trailer
    // count puts it, as many as a trace count says, and there a stanza, or
    // at least no trace that its own header counts.
    const bool traceCountAgrees =
        statedTraceCount == 0 || static_cast<uint64_t>((byCount - dataOffset) / length) == statedTraceCount;
    if (tiled(byCount) && traceCountAgrees && (StanzaAt(byCount) || TraceBytesAt(byCount, &counted) <= 0 || !counted)) {
        return;
    }
    // They disagree. The trace count, where a stanza begins after that many
    // traces (or the file ends there).
    int64_t end = -1;
    if (statedTraceCount != 0 && statedTraceCount <= static_cast<uint64_t>((fileSize - dataOffset) / length)) {
        const int64_t at = dataOffset + static_cast<int64_t>(statedTraceCount) * length;
        if (at == fileSize || StanzaAt(at)) end = at;
    }
    // Else the traces' own counts, up to the first stanza (or where the
    // trailer count put it, if no trace begins there), the end of the file,
    // or a trace that the file cuts short.
    if (end < 0) {
        int64_t p = dataOffset;
        while (p < fileSize) {
            const int64_t bytes = TraceBytesAt(p, &counted);
            if (bytes == 0 || (p == byCount && !counted)) break;
            if (bytes < 0 || p + bytes > fileSize) {
                p = fileSize; // a trace cut short: the run says so
                break;
            }
            p += bytes;
        }
        end = p;
    }
    dataEnd = end;
    trailerBytes = fileSize - end;
    NoteTrailer();
}

void CSegyFileIn::TrailerFoundAt(int64_t at) {
    dataEnd = at;
    trailerBytes = fileSize - at;
    NoteTrailer();
}

void CSegyFileIn::NoteTrailer() {
    SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader;
    const int64_t stanzas = trailerBytes / segy::kTextBlockBytes;
    const int64_t after = trailerBytes % segy::kTextBlockBytes;
    if (stanzas != bin.TrailerStanzas) {
        framingNotes.push_back(
            "the binary header's data trailer count (bytes 3529-3532) is " + std::to_string(bin.TrailerStanzas) +
            ", but " + std::to_string(stanzas) + " stanza records of 3200 bytes follow the last trace (byte " +
            std::to_string(dataEnd + 1) + " on): the traces were framed by their own counts, and the output counts " +
            std::to_string(stanzas));
        bin.TrailerStanzas = static_cast<int32_t>(stanzas);
    }
    if (after != 0) {
        framingNotes.push_back(std::to_string(after) + " bytes follow the data trailer's " + std::to_string(stanzas) +
                               " stanza records; they are copied as stored");
    }
}

bool CSegyFileIn::TakeTraceExtensions() {
    // Revision 2.0 counts them in 32 bits over bytes 3507-3510, 2.1 in 16
    // bits over 3507-3508 (the survey type follows). Read from the stored
    // bytes, in the file's byte order.
    const uint16_t count21 = SwapIf(storedBinary.AdditionalTraceHeaders);
    const uint32_t count20 = SwapIf(storedBinary.AdditionalTraceHeaders20());
    const bool rev20 = binaryLayout == segy::BinaryLayout::Rev20;
    uint32_t count = rev20 ? count20 : count21;
    if (count20 != count21) {
        const int64_t data = dataEnd - dataOffset;
        auto frames = [&](uint32_t k) {
            if (k > 65535) return false;
            const int64_t length = kSegyTraceHeaderBytes + int64_t{kSegyTraceHeaderExtensionBytes} * k +
                                   int64_t{sampleBytes} * samplesPerTrace;
            return data > 0 && data % length == 0;
        };
        const uint32_t other = rev20 ? count21 : count20;
        if (!frames(count) && frames(other)) count = other;
    }
    if (count > 65535) {
        Fail("the binary header counts " + std::to_string(count) +
             " additional trace headers a trace (bytes 3507-3510), more than a trace can carry");
        return false;
    }
    traceExtensions = static_cast<int32_t>(count);
    const bool littleEndian = bSwap != segy::kHostLittleEndian;
    if (count > 1 && littleEndian) {
        // Only Trace Header Extension 1 has a layout known to every reader;
        // the fields of the others, and so how to reverse them, are the
        // writer's own. Named by the second header's name bytes 233-240.
        char name[8] = {};
        std::string shown = "its name bytes unreadable";
        if (stream.Seek(dataOffset + 2 * kSegyTraceHeaderBytes + 232) && stream.Read(name, 8) == 8) {
            const bool printable = std::all_of(name, name + 8, [](char c) { return c >= 0x20 && c <= 0x7E; });
            if (printable) {
                shown.assign(1, '"').append(name, 8).push_back('"');
            } else {
                shown = "its name bytes not text";
            }
        }
        Fail("a little-endian file with " + std::to_string(count) +
             " additional trace headers a trace: the second one (" + shown +
             ") has a layout Sondrel cannot know, so it cannot be put in big-endian order");
        return false;
    }
    return true;
}

bool CSegyFileIn::ReadExtensions() {
    // The first additional header is Trace Header Extension 1, whatever its
    // name bytes hold; its bytes 157-158 count this trace's additional
    // headers (itself included), 0 when it does not say.
    extensionBytes.resize(kSegyTraceHeaderExtensionBytes);
    if (!ReadExactly(extensionBytes.data(), extensionBytes.size())) return false;
    std::memcpy(&extension1, extensionBytes.data(), sizeof extension1);
    if (bSwap) segy::SwapTraceHeaderExtension1(extension1);
    // A file framed by one count (FrameByConstantCount) has traces of one
    // length: the file's count of additional headers each and the framing's
    // samples, whatever their own Extension 1 says, which is repaired so.
    extension1Repaired = false;
    if (framedSamples != 0) {
        const uint16_t most = static_cast<uint16_t>(traceExtensions);
        if (extension1.AdditionalTraceHeaders != 0 && extension1.AdditionalTraceHeaders != most) {
            extension1.AdditionalTraceHeaders = most;
            extension1Repaired = true;
        }
        if (extension1.SampleCount != 0 && extension1.SampleCount != framedSamples) {
            extension1.SampleCount = framedSamples;
            extension1Repaired = true;
        }
    }
    const uint16_t own = extension1.AdditionalTraceHeaders;
    if (own > traceExtensions) {
        // A guess of where a trace lies that met other bytes is no fault of
        // the file's.
        if (!guessing) {
            refusal = "trace " + std::to_string(currentTrace + 1) + " has " + std::to_string(own) +
                      " additional trace headers (its Trace Header Extension 1, bytes 157-158), more than the " +
                      std::to_string(traceExtensions) + " a trace may carry (binary header bytes 3507-3510)";
            lastError = refusal;
        }
        bEOF = true;
        bReadError = true;
        contentEnded = true;
        return false;
    }
    lastTraceExtensions = own != 0 ? own : traceExtensions;
    extensionBytes.resize(static_cast<size_t>(lastTraceExtensions) * kSegyTraceHeaderExtensionBytes);
    const size_t more = extensionBytes.size() - kSegyTraceHeaderExtensionBytes;
    return more == 0 || ReadExactly(extensionBytes.data() + kSegyTraceHeaderExtensionBytes, more);
}

void CSegyFileIn::CheckIfConstantLengthTrace() {
    traceBytes = int64_t{sampleBytes} * samplesPerTrace + TraceHeaderBytes();
    nTraces = (dataEnd - dataOffset) / traceBytes; // a trailing partial trace is not counted
    bConstantLength = true;
    const uint32_t reelCount = samplesPerTrace;

    Rewind();
    // The traces as stored: their counts and lengths are what is checked,
    // and a trace of any length the reader takes is looked at in place.
    CSegyTrace trace(0);
    for (int k = 0; k < 100; ++k) {
        ReadStored(trace);
        if (bEOF) break;
        // A trace with fewer additional headers than the file's most is
        // shorter too.
        if (traceSamples != reelCount || lastTraceExtensions != traceExtensions) {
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
        // Where the trace would lie if every trace had the file's length: in
        // a file whose lengths vary, any bytes, which say nothing.
        guessing = true;
        if (SeekTo(TraceOffset(nTraces - 2))) ReadStored(trace);
        guessing = false;
        if (bReadError && !contentEnded) {
            failure = lastError;
        } else if (bEOF || traceSamples != reelCount) {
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
    const int64_t data = dataEnd - dataOffset;
    const std::pair<uint32_t, Framing> candidates[] = {{storedSampleCount, Framing::BinaryHeaderCount},
                                                       {firstTraceSampleCount, Framing::FirstTraceCount}};
    for (const auto& [count, source] : candidates) {
        if (count == 0) continue;
        const int64_t length = TraceHeaderBytes() + int64_t{sampleBytes} * count;
        if (data <= 0 || data % length != 0) continue;
        framing = source;
        framedSamples = count;
        samplesPerTrace = count;
        if (count <= 0xFFFFu) tapeHeader->BinaryHeader.ReelSampleCount = static_cast<uint16_t>(count);
        traceBytes = length;
        nTraces = data / length;
        bConstantLength = true;
        Rewind();
        return source;
    }
    return Framing::TraceHeaders;
}
