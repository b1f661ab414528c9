// SPDX-License-Identifier: GPL-3.0-or-later
// A SEG-Y file written big-endian: the 3600-byte file header once (from the
// header record as it stands when the first trace is written), then each
// trace's 240-byte header and its samples encoded by the file's format code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/SegyFile.h"
#include "trace/SegyTrace.h"

class CSegyFileIn;

class CSegyFileOut : public CSegyFile {
public:
    CSegyFileOut();
    ~CSegyFileOut() override;

    // Creates or truncates the file.
    bool Open(const char* filename) override;
    // As Open, on a file already open for writing (a temporary output): the
    // stream writes through its own copy of `fd`, which stays the caller's.
    bool OpenDescriptor(int fd);
    // Closes (and flushes) the file. A failed flush sets bWriteError.
    void Close() override;
    bool bIsOpen() const { return stream.IsOpen(); }
    // Bytes written so far (the write position); -1 when not open or failed.
    int64_t GetSize() const { return stream.Tell(); }
    void WriteHeader();
    void Write(CSegyTrace& segy);
    // Traces whose samples are already in this file's stored form (its
    // format, its byte order). The header (host order) is written as Write
    // writes it, then
    //  - CopyStored: the samples of the trace `from` of the file `source` has
    //    open, copied file to file (SegyStream::WriteCopy), and so is the
    //    header when its bytes are the ones stored there;
    //  - ReserveStored: room for the trace's `samples` samples, returned
    //    to be filled before the next call (null after a write error).
    // `samples` is the trace's count as its reader took it (bytes 115-116,
    // or a revision 2 extended count that those 16 bits cannot hold).
    // With traceExtensions set, the trace's additional headers follow its
    // header: CopyStored copies them from the source as stored (the source
    // is in this file's byte order), ReserveStored writes `extensions`
    // (traceExtensions x 240 bytes, already big-endian).
    // CopyStored writes `extensions`, when given, instead of copying them;
    // it copies the header too where `from` says it is as stored and it was
    // not `edited` since (else it reverses h).
    void CopyStored(SegyHeaderType& h, uint32_t samples, const StoredTrace& from, const SegyStream& source,
                    const unsigned char* extensions = nullptr, bool edited = false);
    unsigned char* ReserveStored(SegyHeaderType& h, uint32_t samples, const unsigned char* extensions = nullptr);
    // `traces` whole traces, headers and all, exactly as `source` stores
    // them in its n bytes from offset `at` (in this file's byte order, none
    // of their headers changed): one copy file to file.
    void CopyStoredRun(const SegyStream& source, int64_t at, int64_t n, int64_t traces);
    // The additional trace headers of the trace `in` read last, as this file
    // writes them: as stored but for Trace Header Extension 1, which goes out
    // in this file's byte order field by field (a little-endian input has no
    // other additional header). Null, and `into` left alone, when `in` has
    // none.
    const unsigned char* ExtensionsOf(const CSegyFileIn& in, std::vector<unsigned char>& into) const;
    // For an input in the other byte order, whose words are reversed: while
    // the first pass holds the trace `in` read last (its header h in host
    // order, lying at `from`, its stored samples at raw), the bytes that
    // ReserveStored and ReorderStored would write for it are
    // handed to the stream's write-ahead (SegyStream::StartWriteAhead) at
    // the trace's offset; the output lays its traces at the input's offsets.
    // Nothing is handed over once the write-ahead takes no more. False only
    // when the samples could not be read (`in` says why, as TouchStored).
    bool AheadStored(const SegyHeaderType& h, const StoredTrace& from, CSegyFileIn& in, const unsigned char* raw);
    // The trace at `from` as the write-ahead put it in place: passed over,
    // but for its header (written as ReserveStored writes it) when
    // `headerChanged`. False, and nothing written, when it is not all in
    // place at this file's write position.
    bool PassStored(SegyHeaderType& h, uint32_t samples, const StoredTrace& from, bool headerChanged,
                    const unsigned char* extensions = nullptr);
    // n bytes of `source` from offset `at`, as stored, after the last trace
    // (a revision 2 data trailer).
    void CopyTrailer(const SegyStream& source, int64_t at, int64_t n);
    // Line i (1..40) of the text header: "C%02d" then up to 77 bytes of text,
    // the rest of the 80 bytes zero.
    void SetHeaderText(const char* const text, const int i);

    // Takes the layout of the input `in` in one call: its file header record
    // (borrowed: `in` keeps ownership; where the header goes out as the
    // input stores it, it is copied from `in`, which stays open until this
    // file's header is written), its extended text blocks, the bytes
    // before its first trace, its revision and its additional trace headers.
    // A revision 2 trace count (bytes 3513-3520) that the input gives is set
    // to the `wholeTraces` that are written (fewer when the input ends inside
    // a trace, others when its count was wrong); in a revision 0 or 1 file
    // those bytes are unassigned and stay as stored. `cutShort`: the input
    // ends inside a trace.
    void TakeLayoutOf(CSegyFileIn& in, int64_t wholeTraces, bool cutShort);

    // What happens to a trace on its way out.
    struct TraceEdit {
        bool zero = false;             // every sample written as 0
        bool repairNavigation = false; // RepairParasoundNavigation on its header
    };
    // Writes the trace that `in` read last with ReadStored: its header `h`
    // (host order), where it lies (`from`) and its stored samples (`raw`),
    // edited as `edit` says. A zeroed trace is written as zeros; a kept one
    // is its stored words, byte order apart (NaN payloads and IBM words that
    // a round trip through doubles would change included): the input bytes
    // themselves, copied file to file, when the byte orders agree; else the
    // trace the write-ahead already put in place, or the words reversed
    // block by block. False when its samples could not be read (`in` says
    // why, as TouchStored); a failed write sets bWriteError.
    bool WriteEdited(CSegyFileIn& in, SegyHeaderType& h, const StoredTrace& from, const unsigned char* raw,
                     TraceEdit edit);

    // True when a format code can be encoded: every code of revision 2 that
    // has a sample width (1-3, 5-12, 15, 16).
    static bool IsWritableFormat(int32_t code);

    bool bHeaderWritten = false;
    // Something could not be written (refused format, I/O error, full disk);
    // LastError() says what. Cleared by Open.
    bool bWriteError = false;
    const std::string& LastError() const { return lastError; }

private:
    // What Open and OpenDescriptor share once the stream did (or did not) open.
    bool Opened(bool opened);
    void Fail(const std::string& why);
    // h goes out copied from `source` at `from` when `asStored`, else
    // reversed; the additional headers are `extensions`, or copied from
    // `from` as stored, or blank.
    bool PutTraceHeader(SegyHeaderType& h, const StoredTrace* from = nullptr, const SegyStream* source = nullptr,
                        const unsigned char* extensions = nullptr, bool asStored = false);
    // Bytes of `samples` samples in this file's format; 0, with the write
    // failed, for more than a trace may hold (the stream's buffer).
    size_t StoredBytes(uint32_t samples);
    std::string lastError;
    const SegyStream* headerSource = nullptr;   // TakeLayoutOf's input
    std::vector<unsigned char> aheadExtensions; // AheadStored's additional headers
    std::vector<unsigned char> extensions;      // WriteEdited's additional headers
};
