// SPDX-License-Identifier: GPL-3.0-or-later
#include "file/SegyFileOut.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "file/SegyFileIn.h"
#include "format/ByteOrder.h"
#include "format/SampleEncode.h"
#include "format/StoredSamples.h"
#include "trace/ParasoundNavigation.h"

CSegyFileOut::CSegyFileOut() {
    bSwap = true; // SEG-Y is big-endian; this host is little-endian
    bEBCDIC = false;
    nTraces = 0;
}

// The base releases only the record this file owns; a record borrowed from
// an input file stays with its owner.
CSegyFileOut::~CSegyFileOut() = default;

bool CSegyFileOut::IsWritableFormat(int32_t code) { return SegySampleBytes(code) != 0; }

void CSegyFileOut::Fail(const std::string& why) {
    if (!bWriteError) lastError = why; // keep the first cause
    bWriteError = true;
}

bool CSegyFileOut::Open(const char* filename) { return Opened(stream.OpenWrite(filename)); }

bool CSegyFileOut::OpenDescriptor(int fd) { return Opened(stream.OpenWriteDescriptor(fd)); }

bool CSegyFileOut::Opened(bool opened) {
    bOpen = false;
    bHeaderWritten = false;
    bWriteError = false;
    lastError.clear();
    if (opened) {
        bOpen = true;
    } else {
        Fail("cannot be created: " + stream.Error());
    }
    samplesPerTrace = 0;
    bConstantLength = true;
    return bOpen;
}

void CSegyFileOut::Close() {
    if (stream.IsOpen() && !stream.Close()) Fail("cannot be written: " + stream.Error());
}

void CSegyFileOut::WriteHeader() {
    bHeaderWritten = true;
    format = tapeHeader->BinaryHeader.FormatCode;
    const int bytes = SegySampleBytes(format);
    sampleBytes = bytes != 0 ? bytes : 4;
    if (!IsWritableFormat(format)) {
        // Headers without samples would contradict the file's own format code.
        Fail("sample format code " + std::to_string(format) + " cannot be written");
        return;
    }
    stream.Seek(0);
    // The header as it goes out: the record in file byte order, the
    // extended text blocks exactly as they came in (the count in bytes
    // 3505-3506 already says how many there are), and the bytes a revision 2
    // file holds before its first trace offset.
    std::vector<unsigned char> header(sizeof(SegyTapeHeaderType) + extendedText.size() + preTraceBytes.size());
    if (bSwap) SwapFileHeader();
    std::memcpy(header.data(), tapeHeader, sizeof(SegyTapeHeaderType));
    if (bSwap) SwapFileHeader();
    std::copy(extendedText.begin(), extendedText.end(), header.begin() + sizeof(SegyTapeHeaderType));
    std::copy(preTraceBytes.begin(), preTraceBytes.end(),
              header.begin() + static_cast<std::ptrdiff_t>(sizeof(SegyTapeHeaderType) + extendedText.size()));
    // Where they are the input's own bytes (an ASCII text header, nothing
    // repaired), they are copied from it like a kept trace: on a file
    // system that shares the input's blocks, the first block stays shared.
    std::vector<unsigned char> stored(header.size());
    const bool same =
        headerSource != nullptr && headerSource->ReadAt(stored.data(), stored.size(), 0) && stored == header;
    const bool ok =
        same ? stream.WriteCopy(*headerSource, 0, header.size()) : stream.Write(header.data(), header.size());
    if (!ok) Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
}

void CSegyFileOut::Write(CSegyTrace& segy) {
    if (!bHeaderWritten) WriteHeader();
    if (!bWriteError) {
        if (bSwap) segy.SwapHeader();
        bool ok = stream.Write(segy.header, sizeof(SegyHeaderType));
        if (bSwap) segy.SwapHeader();
        // The samples written are the header's count: zeros past the trace's
        // own samples, and a longer trace is cut to the count.
        const uint32_t n = segy.SampleCount();
        // Encoded straight into the stream's buffer (65535 samples of 8 bytes
        // fit; longer revision 2 traces as far as the buffer goes).
        static_assert(SegyStream::kBufferBytes >= 65535u * 8u);
        const size_t bytes = ok ? StoredBytes(n) : 0;
        unsigned char* dst = ok && !bWriteError ? stream.WriteView(bytes) : nullptr;
        if (dst != nullptr) {
            segy::EncodeSamples(format, segy.data.get(), segy.data ? segy.nSamples : 0, n, bSwap, dst);
        } else {
            ok = false;
        }
        if (!ok && !bWriteError) Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
    }
    fileSize = stream.Tell();
    ++nTraces;
}

bool CSegyFileOut::PutTraceHeader(SegyHeaderType& h, const StoredTrace* from, const SegyStream* source,
                                  const unsigned char* extensions, bool asStored) {
    if (!bHeaderWritten) WriteHeader();
    if (bWriteError) return false;
    // A header as stored at its source goes out as the bytes stored there
    // (StoredTrace); any other is reversed once, into a copy.
    bool ok = false;
    if (from != nullptr && asStored) {
        ok = stream.WriteCopy(*source, from->offset, sizeof h);
    } else {
        SegyHeaderType stored = h;
        if (bSwap) segy::SwapTraceHeader(stored);
        ok = stream.Write(&stored, sizeof stored);
    }
    const auto more = static_cast<size_t>(TraceHeaderBytes() - kSegyTraceHeaderBytes);
    if (ok && more > 0) {
        if (extensions != nullptr) {
            ok = stream.Write(extensions, more);
        } else if (from != nullptr) {
            ok = stream.WriteCopy(*source, from->offset + kSegyTraceHeaderBytes, more);
        } else {
            const std::vector<unsigned char> blank(more, 0);
            ok = stream.Write(blank.data(), more);
        }
    }
    if (!ok) Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
    return ok;
}

size_t CSegyFileOut::StoredBytes(uint32_t samples) {
    const size_t bytes = size_t{samples} * static_cast<size_t>(SegySampleBytes(format));
    if (bytes > SegyStream::kBufferBytes) {
        Fail("cannot be written: a trace of " + std::to_string(samples) + " samples is more than the " +
             std::to_string(SegyStream::kBufferBytes) + " bytes of samples a trace may hold");
        return 0;
    }
    return bytes;
}

void CSegyFileOut::CopyStored(SegyHeaderType& h, uint32_t samples, const StoredTrace& from, const SegyStream& source,
                              const unsigned char* extensions, bool edited) {
    if (!bHeaderWritten) WriteHeader();
    // Copied file to file: a trace of any length costs no memory here.
    const size_t bytes = size_t{samples} * static_cast<size_t>(SegySampleBytes(format));
    const auto headerBytes = static_cast<size_t>(TraceHeaderBytes());
    const bool asStored = from.asStored && !edited;
    if (!bWriteError && extensions == nullptr && asStored) {
        // Header, additional headers and samples all as stored: one range.
        if (!stream.WriteCopy(source, from.offset, headerBytes + bytes)) {
            Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
        }
    } else if (PutTraceHeader(h, &from, &source, extensions, asStored)) {
        if (!stream.WriteCopy(source, from.offset + static_cast<int64_t>(headerBytes), bytes)) {
            Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
        }
    }
    fileSize = stream.Tell();
    ++nTraces;
}

void CSegyFileOut::CopyStoredRun(const SegyStream& source, int64_t at, int64_t n, int64_t traces) {
    if (!bHeaderWritten) WriteHeader();
    if (!bWriteError && n > 0 && !stream.WriteCopy(source, at, static_cast<size_t>(n))) {
        Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
    }
    fileSize = stream.Tell();
    nTraces += traces;
}

unsigned char* CSegyFileOut::ReserveStored(SegyHeaderType& h, uint32_t samples, const unsigned char* extensions) {
    unsigned char* dst = nullptr;
    if (PutTraceHeader(h, nullptr, nullptr, extensions)) {
        const size_t bytes = StoredBytes(samples);
        if (!bWriteError) dst = stream.WriteView(bytes);
        if (dst == nullptr && !bWriteError) Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
    }
    fileSize = stream.Tell();
    ++nTraces;
    return dst;
}

const unsigned char* CSegyFileOut::ExtensionsOf(const CSegyFileIn& in, std::vector<unsigned char>& into) const {
    if (in.lastTraceExtensions <= 0) return nullptr;
    into = in.extensionBytes;
    SegyHeaderExtension1Type e = in.extension1; // host order
    if (bSwap) segy::SwapTraceHeaderExtension1(e);
    std::memcpy(into.data(), &e, sizeof e);
    return into.data();
}

bool CSegyFileOut::AheadStored(const SegyHeaderType& h, const StoredTrace& from, CSegyFileIn& in,
                               const unsigned char* raw) {
    int64_t at = from.offset;
    SegyHeaderType stored = h;
    if (bSwap) segy::SwapTraceHeader(stored);
    unsigned char* room = stream.AheadRoom(at, sizeof stored);
    if (room == nullptr) return true;
    std::memcpy(room, &stored, sizeof stored);
    at += static_cast<int64_t>(sizeof stored);
    // The additional headers and the samples go in pieces of at most a
    // buffer of the write-ahead's.
    constexpr size_t kPiece = segy::WriteAhead::kBufferBytes;
    auto more = static_cast<size_t>(int64_t{kSegyTraceHeaderExtensionBytes} * in.lastTraceExtensions);
    if (more > 0) {
        const unsigned char* ext = ExtensionsOf(in, aheadExtensions);
        for (size_t done = 0; done < more;) {
            const size_t n = std::min(kPiece, more - done);
            if ((room = stream.AheadRoom(at, n)) == nullptr) return true;
            std::memcpy(room, ext + done, n);
            done += n;
            at += static_cast<int64_t>(n);
        }
    }
    const int width = SegySampleBytes(in.format);
    if (width == 0) return true;
    const uint32_t count = in.traceSamples;
    const uint32_t per = static_cast<uint32_t>(kPiece / static_cast<size_t>(width));
    for (uint32_t first = 0; first < count;) {
        const uint32_t m = std::min(per, count - first);
        const size_t n = size_t{m} * static_cast<size_t>(width);
        if ((room = stream.AheadRoom(at, n)) == nullptr) return true;
        const unsigned char* words = raw + size_t{first} * static_cast<size_t>(width);
        if (!in.TouchStored([&] { segy::ReorderStored(in.format, words, m, in.bSwap, bSwap, room); })) return false;
        if (in.LongTrace(count)) in.stream.DoneWith(words, n); // need not be resident whole
        first += m;
        at += static_cast<int64_t>(n);
    }
    return true;
}

bool CSegyFileOut::PassStored(SegyHeaderType& h, uint32_t count, const StoredTrace& from, bool headerChanged,
                              const unsigned char* extensions) {
    if (!bHeaderWritten) WriteHeader();
    const auto headerBytes = static_cast<size_t>(TraceHeaderBytes());
    const size_t samples = size_t{count} * static_cast<size_t>(SegySampleBytes(format));
    if (bWriteError || stream.Tell() != from.offset || !stream.Placed(headerBytes + samples)) return false;
    // The bytes in place are this trace's as the first pass made them; a
    // header that changed since then (the navigation repair) is written anew.
    if (headerChanged) {
        if (PutTraceHeader(h, nullptr, nullptr, extensions) && samples > 0) stream.PassPlaced(samples);
    } else {
        stream.PassPlaced(headerBytes + samples);
    }
    if (stream.Failed()) Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
    fileSize = stream.Tell();
    ++nTraces;
    return true;
}

void CSegyFileOut::TakeLayoutOf(CSegyFileIn& in, int64_t wholeTraces, bool cutShort) {
    const SegyFileLayout layout = in.Layout();
    tapeHeader = in.tapeHeader; // borrowed: the input keeps ownership
    headerSource = &in.stream;
    extendedText = layout.extendedText;
    preTraceBytes = layout.preTraceBytes;
    binaryLayout = layout.binaryLayout; // the output keeps the input's revision
    traceExtensions = layout.traceExtensions;
    SegyBinaryHeaderType& bin = tapeHeader->BinaryHeader;
    (void)cutShort; // a count set is the traces written either way
    if (layout.binaryLayout != segy::BinaryLayout::Rev1 && bin.TraceCount != 0) {
        bin.TraceCount = static_cast<uint64_t>(wholeTraces);
    }
}

bool CSegyFileOut::WriteEdited(CSegyFileIn& in, SegyHeaderType& h, const StoredTrace& from, const unsigned char* raw,
                               TraceEdit edit) {
    if (edit.repairNavigation) RepairParasoundNavigation(h);
    // The trace's own additional headers: a revision 2 file's traces may
    // carry fewer than the most the binary header allows.
    traceExtensions = in.lastTraceExtensions;
    const uint32_t count = in.traceSamples;
    const unsigned char* ext = ExtensionsOf(in, extensions);
    if (!edit.zero && in.bSwap == bSwap) {
        // Its additional headers as stored, but for an Extension 1 that a
        // framing by one count repaired.
        CopyStored(h, count, from, in.stream, in.extension1Repaired ? ext : nullptr, edit.repairNavigation);
        return true;
    }
    if (!edit.zero && PassStored(h, count, from, edit.repairNavigation, ext)) {
        return true; // the first pass reversed it, and the write-ahead put it in place
    }
    // Zeros, or the words reversed, in pieces of at most the stream's
    // buffer: a trace of any length costs a buffer.
    bool read = true;
    if (PutTraceHeader(h, nullptr, nullptr, ext)) {
        const auto width = static_cast<size_t>(SegySampleBytes(in.format));
        const size_t perPiece = SegyStream::kBufferBytes / width;
        for (size_t first = 0; first < count && !bWriteError;) {
            const size_t m = std::min<size_t>(perPiece, count - first);
            unsigned char* dst = stream.WriteView(m * width);
            if (dst == nullptr) {
                Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
                break;
            }
            if (edit.zero) {
                std::memset(dst, 0, m * width);
            } else if (!in.TouchStored([&] {
                           segy::ReorderStored(in.format, raw + first * width, static_cast<uint32_t>(m), in.bSwap,
                                               bSwap, dst);
                       })) {
                read = false;
                break;
            } else if (in.LongTrace(count)) {
                in.stream.DoneWith(raw + first * width, m * width);
            }
            first += m;
        }
    }
    fileSize = stream.Tell();
    ++nTraces;
    return read;
}

void CSegyFileOut::CopyTrailer(const SegyStream& source, int64_t at, int64_t n) {
    if (bWriteError || n <= 0) return;
    if (!stream.WriteCopy(source, at, static_cast<size_t>(n))) {
        Fail(stream.IsOpen() ? "cannot be written: " + stream.Error() : "not open");
    }
    fileSize = stream.Tell();
}

void CSegyFileOut::SetHeaderText(const char* const text, const int i) {
    if (i < 1 || i > 40) return;
    char line[80] = {};
    std::snprintf(line, 4, "C%02d", i);
    const size_t len = strnlen(text, 77);
    std::memcpy(line + 3, text, len);
    std::memcpy(tapeHeader->TextHeader + (i - 1) * 80, line, 80);
}
