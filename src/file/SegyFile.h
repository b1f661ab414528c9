// SPDX-License-Identifier: GPL-3.0-or-later
// Common base of the SEG-Y input and output files: the file header record,
// the stream, and the file-wide facts (byte order, sample count, interval,
// format, trace length).
//
// How the files report what went wrong (nothing here throws but an
// allocation failure; nothing logs):
//
// - CSegyFileIn::Open and CSegyFileOut::Open return false for a file that
//   cannot be used; LastError() says why ("not a SEG-Y file (...)", "sample
//   format code 4 is not supported", "cannot be opened: ...").
// - CSegyFileIn::Read and the other reads: read bEOF after every call. It is
//   set when the data ended and also when a read failed, so that every loop
//   "until bEOF" ends. Then bReadError tells the two apart: false, the end
//   of the file (a trailing partial trace is not delivered); true, an I/O
//   error, a failed seek or a closed stream, and LastError() says which.
//   Both stay as they are until the next Read, Rewind or Open. The other
//   reads are ReadStored, ReadHeaderOnly, jumpInFile and GetTapeHeader, which
//   clear both first like Read; SkipToTrace and Rewind set them when their
//   seek fails; a pre-scan sets them through the reads it makes, and one that
//   a read error ends leaves the statistics not valid (see CSegyFileIn).
// - CSegyFileOut::Write and WriteHeader: read bWriteError after the last
//   Write and again after Close (which flushes). Once set it stays set until
//   the next Open, later writes do nothing, and LastError() keeps the first
//   cause ("cannot be written: No space left on device").
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <vector>

#include "file/SegyStream.h"
#include "format/ByteOrder.h"
#include "format/SegyLayout.h"

// Where a trace read as stored came from: the offset of its header's first
// byte, and whether the header its reader delivered (host order) is the one
// stored there: the reader repaired nothing in it. Reversing is a
// permutation of the bytes, so such a header, unless changed since, goes out
// in the file's own byte order as exactly the bytes stored: the writer copies
// them from the file, neither reversing nor comparing it.
struct StoredTrace {
    int64_t offset = 0;
    bool asStored = true;
};

// The layout facts of a file: everything but its traces that an output must
// lay out as its input does, taken from the input in one value.
struct SegyFileLayout {
    segy::BinaryLayout binaryLayout = segy::BinaryLayout::Rev1; // the revision, and how its header reverses
    int32_t format = 0;                                         // sample format code (bytes 3225-3226)
    uint32_t samplesPerTrace = 0;
    int64_t nTraces = 0;
    std::vector<char> extendedText;  // extended text blocks as stored
    std::vector<char> preTraceBytes; // between them and a revision 2 first trace offset
    int64_t dataOffset = 0;          // the first trace (bytes 3521-3528 in revision 2)
    int32_t traceExtensions = 0;     // additional 240-byte headers after each trace header
    int64_t trailerBytes = 0;        // revision 2 data trailer stanzas after the last trace
};

class CSegyFile {
public:
    CSegyFile();
    virtual ~CSegyFile();
    CSegyFile(const CSegyFile&) = delete;
    CSegyFile& operator=(const CSegyFile&) = delete;

    virtual bool Open(const char* filename) = 0;
    virtual void Close() = 0;
    virtual uint32_t GetSamples() const { return samplesPerTrace; }
    virtual int16_t GetSampleInterval() const { return sampleInterval; }
    virtual int32_t GetFormat() const { return format; }

    void SetSampleInterval(int16_t value);
    void SetFormat(int32_t value);
    // Releases the file header record this file owns; tapeHeader is then null.
    void Delete();
    // The layout facts as they stand.
    SegyFileLayout Layout() const;

    // v in the other byte order when the file's is not the host's (bSwap);
    // for the 16- and 32-bit integers that segy::ByteSwap reverses.
    template <class T>
    requires requires(T v) {
        { segy::ByteSwap(v) } -> std::same_as<T>;
    }
    T SwapIf(T v) const { return bSwap ? segy::ByteSwap(v) : v; }
    // Reverses the binary header in place by binaryLayout: a revision 0 or 1
    // header as it always was (bytes 3201-3212 as 32-bit words, 3213-3600 as
    // 16-bit words), a revision 2 header field by field at its width. The
    // text header is never reordered.
    void SwapFileHeader();
    // The one rule for the byte order of a file: whether a binary header as
    // the file stores it must be reversed for this host. Bytes 3297-3300
    // hold 16909060 (0x01020304) in the order a revision 2 writer used; when
    // they read so either way round, they decide. Otherwise the format code
    // (bytes 3225-3226) read in host order is one of 1 to 16 only when the
    // file is in host order: a big-endian code 1 (bytes 00 01) reads 256 on a
    // little-endian host, so such a file is reversed.
    static bool StoredSwapped(const SegyBinaryHeaderType& stored);
    // How a binary header as stored is laid out: revision 2 when its byte
    // 3501 (the major revision, one byte in either byte order) is 2, then
    // 2.0 or 2.1 by byte 3502; revision 0/1 otherwise.
    static segy::BinaryLayout LayoutOf(const SegyBinaryHeaderType& stored);
    // Bytes of a trace's headers: the standard one and its additional ones.
    int64_t TraceHeaderBytes() const {
        return kSegyTraceHeaderBytes + int64_t{kSegyTraceHeaderExtensionBytes} * traceExtensions;
    }

    // The file header record. Points at this file's own record unless a caller
    // points it at another file's record, which is then only borrowed: this
    // file never releases a record it does not own.
    SegyTapeHeaderType* tapeHeader = nullptr;
    // Extended 3200-byte text blocks (SEG-Y revision 1 and later) as stored,
    // between the binary header and the first trace. An input fills them when
    // it honours the count in bytes 3505-3506; an output writes them after
    // the binary header.
    std::vector<char> extendedText;
    // Bytes between the extended text blocks and the first trace of a
    // revision 2 file whose first trace offset (bytes 3521-3528) lies beyond
    // them, as stored; an output writes them after the text blocks.
    std::vector<char> preTraceBytes;
    // Byte offset of the first trace: 3600 plus the extended text blocks, or
    // a revision 2 file's first trace offset.
    int64_t dataOffset = kSegyTapeHeaderBytes;
    // Where the traces end: the file's size less a revision 2 file's data
    // trailer (bytes 3529-3532: that many 3200-byte stanzas after the last
    // trace), which is never read as traces.
    int64_t dataEnd = 0;
    int64_t trailerBytes = 0;
    // How the binary header is reversed (see SwapFileHeader); an output takes
    // its input's.
    segy::BinaryLayout binaryLayout = segy::BinaryLayout::Rev1;
    // Additional 240-byte trace headers after every trace header (revision
    // 2: binary header bytes 3507-3508, or 3507-3510 in revision 2.0).
    int32_t traceExtensions = 0;
    bool bSwap = false;
    bool bEBCDIC = false;
    int32_t sampleBytes = 4;
    int64_t traceBytes = kSegyTraceHeaderBytes; // 64-bit: a revision 2 trace may hold 2^32 - 1 samples
    int64_t nTraces = 0;
    int64_t fileSize = 0; // bytes; 64-bit so files of 2 GiB and more are measured right
    bool bOpen = false;
    bool bConstantLength = true;
    double firstTraceStamp = 0.0;
    double lastTraceStamp = 0.0;
    SegyStream stream;
    uint32_t samplesPerTrace = 0;
    int16_t sampleInterval = 0;
    int32_t format = 0;
    double maxValue = 0.0;
    double maxDelay = 0.0;
    double minDelay = 0.0;
    double minDerivative = 0.0;

protected:
    std::unique_ptr<SegyTapeHeaderType> ownedTapeHeader;
};
