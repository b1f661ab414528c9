// SPDX-License-Identifier: GPL-3.0-or-later
// A SEG-Y file opened for reading. Open() detects everything itself: byte
// order (from the format code, by StoredSwapped), EBCDIC or ASCII text header, sample format,
// samples per trace (the first trace header may override the binary header)
// and whether all traces have one length, which allows positioning by trace
// number. Read() delivers one trace at a time with its header in host byte
// order and its samples as doubles, repairing implausible header values.
//
// The class is declared here in the order a file is met, and its code
// follows the same order:
// - SegyFileIn.cpp: opening, byte order and text header, then reading and
//   positioning;
// - TraceFraming.cpp: where the traces begin (extended text blocks) and how
//   long each one is;
// - PreScan.cpp: the file-wide statistics of one pass over the traces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "file/SegyFile.h"
#include "trace/SegyTrace.h"

class CSegyFileIn : public CSegyFile {
public:
    CSegyFileIn();
    ~CSegyFileIn() override;

    // --- opening ---
    bool Open(const char* filename) override;
    void Close() override;
    // The state an Open starts from: no position extents, statistics not
    // valid, ASCII text, constant-length traces, bOpen set (Open clears it
    // when it refuses the file); closes the stream.
    void Initialize();
    bool bIsOpen() const { return stream.IsOpen(); }
    // Why the last Open failed, or what ended the data when bReadError is set.
    const std::string& LastError() const { return lastError; }
    // What ended the data was the file's content, not its reading: a trace
    // laid out as this reader does not support or a count beyond what a
    // trace may hold (LastError() says which), met after the traces Open
    // looked at. bReadError is set with it, so that every loop ends; a
    // caller tells the two apart here.
    bool Refused() const { return bReadError && contentEnded; }

    // --- byte order and text header ---
    // Decides bEBCDIC and makes the text header printable ASCII in place:
    // EBCDIC text translated, any other byte outside 0x20-0x7E a space.
    void CheckEBCDIC();
    // Reads the file header again from the file and takes it as Open does
    // (text by CheckEBCDIC, byte order by StoredSwapped), then rewinds to the
    // first trace. It is read whole into a record of its own first: when it
    // cannot be, the record in memory, bSwap and bEBCDIC stay as they were
    // and bEOF is set, with bReadError and LastError() for an I/O error, a
    // failed seek or a closed stream, without for a file that now ends
    // inside its first 3600 bytes.
    void GetTapeHeader();
    // Line i (1-40) of the text header into text[80]: its characters up to
    // the first zero byte, at most 79 (the line's 80th byte in the record is
    // set to zero), then zeros. text is left alone outside 1-40.
    void GetHeaderText(int32_t i, char* text);

    // --- extended text blocks and framing (TraceFraming.cpp) ---
    // The SEG-Y revision's major number, from bytes 3501-3502 (0 for rev 0).
    int RevisionMajor() const;
    // Its minor number: byte 3502 of a revision 2 file, the low byte of a
    // revision 1 file's word (0 for 1.0).
    int RevisionMinor() const;
    // Measures traceBytes and nTraces (whole traces only) by the binary
    // header's sample count, and keeps bConstantLength only when the first
    // 100 traces and the second-to-last whole one all carry that count, so
    // that trace k can be found at TraceOffset(k). Rewinds. A read or seek
    // that fails settles nothing: bEOF, bReadError and LastError() are then
    // set after the rewind, and Open refuses the file with that reason.
    void CheckIfConstantLengthTrace();
    // Byte offset of trace k of a constant-length file (64-bit), after any
    // extended text blocks.
    int64_t TraceOffset(int64_t k) const { return dataOffset + static_cast<int64_t>(traceBytes) * k; }
    // Where the length of each trace comes from.
    enum class Framing {
        TraceHeaders,      // each trace header's own sample count (bytes 115-116)
        BinaryHeaderCount, // one count for every trace: the binary header's as stored (3221-3222)
        FirstTraceCount,   // one count for every trace: the first trace header's
    };
    // For a file that a walk by the traces' own sample counts does not take
    // exactly to its end: frames it as constant-length traces of the first
    // count whose trace length tiles the data exactly, the binary header's
    // count as stored, then the first trace header's. Every trace is then
    // read with that count (a header that says otherwise is repaired), the
    // binary header carries it, and the reader is rewound. Returns the
    // framing chosen; TraceHeaders when neither count tiles the data, and
    // then nothing changes.
    Framing FrameByConstantCount();

    // --- reading and positioning ---
    // TraceNumber >= 0 reads that trace of a constant-length file; a negative
    // number (or a file of varying lengths) reads the next trace in file order.
    void Read(CSegyTrace& segy, int32_t TraceNumber);
    void Read(CSegyTrace* segy, int32_t TraceNumber) { Read(*segy, TraceNumber); }
    // The next trace in file order as stored: its header as Read gives it (host
    // order, repaired), and a view of its traceSamples samples exactly as the
    // file holds them, not decoded (neither pre-filter nor envelope applies),
    // valid until the next call on the file. `from`, when given, receives
    // where the trace lies and its header as stored. Null at the end of the
    // data (bEOF, and bReadError as for Read).
    const unsigned char* ReadStored(CSegyTrace& segy, StoredTrace* from = nullptr);
    // As ReadStored, for each of the next traces that lie whole in the
    // stream's mapped window, up to `most` of them, under one Touch: each
    // trace is taken as ReadStored takes it (its header into segy, `from`
    // filled), then each(raw), the view of its samples, which returns false
    // to stop there. Returns the traces delivered. 0, nothing read, where
    // the next trace does not lie whole in the window (or the file is not
    // read through mapped windows, or its traces carry additional headers):
    // then ReadStored takes it. The data ends as ReadStored ends it (bEOF,
    // bReadError); a file cut short under the window ends it as a read
    // error. `each` runs under the SIGBUS guard and follows Touch's rule:
    // it holds nothing that a cut-short run would leave behind.
    template <class F> long ReadStoredWindow(CSegyTrace& segy, StoredTrace* from, long most, F&& each) {
        auto call = [](void* p, const unsigned char* raw) {
            return (*static_cast<std::remove_reference_t<F>*>(p))(raw);
        };
        return ReadStoredWindowWith(segy, from, most, call, &each);
    }
    // The next read takes the trace whose header begins at `offset`, as the
    // file's trace `index` (0-based): for a reader that knows where the
    // traces lie from an earlier walk. False, with bEOF and bReadError, when
    // the seek fails.
    bool SeekToTraceAt(int64_t offset, int64_t index);
    // Runs f(), which reads the samples of the last ReadStored. False when
    // the file shrank under a mapped view (see SegyStream::Touch): the data
    // ends there as a read error.
    template <class F> bool TouchStored(F&& f) {
        if (stream.Touch(f)) return true;
        bEOF = true;
        bReadError = true;
        lastError = "read error: " + stream.Error();
        return false;
    }
    // As TouchStored, over the `bytes` bytes at `raw` (a view of the last
    // ReadStored) in pieces of at most kStoredPiece bytes, whole samples
    // each: f(piece, samples) for each; the pieces of a trace longer than
    // one are let go of once done (LongTrace, SegyStream::DoneWith), so that
    // it need not be resident whole.
    static constexpr size_t kStoredPiece = size_t{8} << 20;
    // A trace of `samples` samples is longer than a piece: its pages are let
    // go of as it is worked through. (A shorter one stays mapped as its
    // window was, for the next look at it.)
    bool LongTrace(uint32_t samples) const {
        return uint64_t{samples} * static_cast<uint64_t>(SegySampleBytes(format)) > kStoredPiece;
    }
    template <class F> bool TouchStoredInPieces(const unsigned char* raw, uint32_t samples, F&& f) {
        const auto width = static_cast<size_t>(SegySampleBytes(format));
        const size_t per = width == 0 ? 0 : kStoredPiece / width;
        const bool drop = LongTrace(samples);
        for (uint32_t first = 0; first < samples;) {
            const auto m = static_cast<uint32_t>(std::min<size_t>(per, samples - first));
            const unsigned char* piece = raw + size_t{first} * width;
            if (!TouchStored([&] { f(piece, m); })) return false;
            if (drop) stream.DoneWith(piece, size_t{m} * width);
            first += m;
        }
        return true;
    }
    void ReadDataAndConvertToDoubleArrayCalledDataInSegyT(CSegyTrace& segy, int32_t n, bool& pShouldReturn);
    // Positions a constant-length file before trace TraceNumber (>= 0);
    // nothing otherwise. A seek that fails ends the data as a read error.
    void SkipToTrace(int32_t TraceNumber);
    // Back to the first trace: clears bEOF, bReadError, currentTrace and the
    // repair counts, and the stream's error state. A seek that fails (a
    // closed stream, an I/O error) sets bEOF and bReadError again.
    void Rewind();
    // The header of trace TraceNumber (>= 0: at TraceOffset(TraceNumber), and
    // past the end of a constant-length file the last whole trace) or of the
    // next trace (< 0), in host order but not repaired; the samples are
    // passed over by traceBytes, or in a file of varying lengths by the
    // trace's own count.
    // bEOF and bReadError as for Read; currentTrace counts only a header read.
    void ReadHeaderOnly(CSegyTrace& segy, int32_t TraceNumber);
    // From the current position, byte by byte, the first trace header that
    // sensibleHeaderValues accepts, the file left after it. bEOF when none
    // lies within 20000 bytes or the data ends first, with bReadError for a
    // failed read or seek.
    void jumpInFile(CSegyTrace& segy);
    bool sensibleHeaderValues(CSegyTrace& segy);
    void IsSampleSizeSensible(CSegyTrace& segy, bool& pShouldReturn);
    void SetTraceNullsWithSensibleValues(CSegyTrace& segy);
    // Options that Read applies to every trace it delivers.
    void SetPreFilter(double low, double high, double taper); // Hz
    void SetComputeEnvelope(bool on, double power);

    // --- pre-scan statistics (PreScan.cpp) ---
    // Each variant reads on from the current position, without rewinding
    // first, and does nothing once the statistics are valid (until the next
    // Open) but set bPreFilter where it takes a flag. The percentile variant
    // then rewinds for its second pass, which bins the first nTraces traces
    // of the file: the same traces as the first pass when that began at the
    // first trace.
    void PreScan();                                // to the end of the data
    void PreScan(bool bFilter);                    // sets bPreFilter; constant-length files only
    void PreScan(bool bFilter, double percentile); // maxValue becomes the amplitude percentile
    void PreScan(int count);                       // at most count traces, positions as 1e-6 degrees
    // The end of the file ends a scan like any read: the statistics are those
    // of the traces before it, and valid. A scan that a read error ends
    // (bReadError: an I/O error, a failed seek, a closed stream) gives none:
    // bStatisticsValid stays false, the figures go back to their starting
    // values (maxValue 0, minDelay 1e6, maxDelay 0, minDerivative
    // 99999999999, no position extents) rather than keep those of the traces
    // read before the error, firstTraceStamp, lastTraceStamp,
    // percentileRatio and nTraces keep what they held before the scan, and
    // bEOF, bReadError and LastError() stay set.
    // The getters pre-scan first when the statistics are not valid. After a
    // failed scan that reads nothing (bEOF stands until a Rewind), so they
    // return the starting figures and the failure stays visible; after a
    // Rewind they scan again.
    double GetMaxValue();
    double GetMinDelay();
    double GetMaxDelay();
    double GetMinDerivativeValue();
    double getMaxLat();
    double getMaxLon();
    double getMinLat();
    double getMinLon();
    // Bits needed to span maxValue at the finest step minDerivative; 0 when
    // either figure gives no finite answer (no peak, no step found).
    int32_t getPrecision();
    // First sample whose magnitude exceeds threshold x (sum of the first 100
    // magnitudes / 100); 0 when none does.
    int32_t GetShotTime(CSegyTrace& segy, double threshold);
    // Year*1e9 + DayOfYear*1e6 + Hour*1e4 + Minute*100 + Second (bytes 157-166).
    static double TraceStamp(const SegyHeaderType& h);
    // Counters the constructor gives histogram; histogramSize is used up to this.
    static constexpr int32_t kHistogramCapacity = 10000;

    // What the framing of a revision 2 file found wrong in its counts (the
    // trailer count, a first trace offset of 0 with bytes before the first
    // trace, stanzas met where traces were expected), one sentence each,
    // naming the count; cleared by Open.
    std::vector<std::string> framingNotes;
    // The binary header's trace count (bytes 3513-3520) of a revision 2
    // file as stored; 0 when not given, and in a revision 0 or 1 file.
    uint64_t statedTraceCount = 0;

    // Framing.
    Framing framing = Framing::TraceHeaders;
    uint32_t framedSamples = 0; // nonzero: the one sample count of every trace
    // The binary header's count as the file holds it: bytes 3221-3222, or a
    // revision 2 file's extended count.
    uint32_t storedSampleCount = 0;
    uint32_t firstTraceSampleCount = 0; // the first trace header's count (0 without one)
    // A revision 2 file's extended sample count (bytes 3269-3272), 0 when it
    // gives none: a trace header whose 16-bit count is 0 takes it without a
    // repair being counted.
    uint32_t extendedSampleCount = 0;
    // The sample count of the last trace read: its header's bytes 115-116,
    // or, in a revision 2 file whose traces hold more than 65535 samples,
    // the extended count those 16 bits cannot hold (they then hold 0 or its
    // low 16 bits, and are left so).
    uint32_t traceSamples = 0;
    // The most samples a trace may hold, by their bytes, where it is read
    // whole through the stream's buffer (and by Read, as doubles in memory).
    static constexpr size_t kMaxTraceSampleBytes = SegyStream::kBufferBytes;
    // The most a trace read as stored through mapped windows may hold: any
    // count the fields allow (2^32 - 1 samples of 8 bytes), which the cleaning
    // run measures and writes in pieces.
    static constexpr uint64_t kMaxStoredTraceBytes = uint64_t{0xFFFFFFFFu} * 8u;
    // Set before Open: the file is read through mapped windows from the
    // start (SegyStream::MapForReading), and ReadStored then takes traces up
    // to kMaxStoredTraceBytes, Open refusing only longer ones.
    bool mapReads = false;
    // The most bytes of samples ReadStored takes a trace: by how the stream
    // reads now.
    uint64_t StoredTraceLimit() const {
        return stream.MappedForReading() ? kMaxStoredTraceBytes : uint64_t{kMaxTraceSampleBytes};
    }
    // The binary header as the file stores it (not reversed).
    SegyBinaryHeaderType storedBinary{};

    // The additional trace headers of the last trace read (traceExtensions of
    // them, 240 bytes each) as the file stores them, and its Trace Header
    // Extension 1 (the first of them) in host order.
    std::vector<unsigned char> extensionBytes;
    SegyHeaderExtension1Type extension1{};
    // The additional headers of the last trace read: its own count (Extension
    // 1 bytes 157-158), which may be less than the file's traceExtensions,
    // or the file's where it gives none.
    int32_t lastTraceExtensions = 0;
    // A framing by one count repaired the last trace's Extension 1 (its
    // sample count, bytes 137-140, or its count of additional headers,
    // 157-158) to what the framing read: extension1 no longer holds its
    // stored bytes.
    bool extension1Repaired = false;
    // The reader changed a field of the last trace's header from what the
    // file stores (its sample count or interval repaired).
    bool headerRepaired = false;
    // Bytes of the last trace read: its headers and its samples.
    int64_t LastTraceBytes() const {
        return kSegyTraceHeaderBytes + int64_t{kSegyTraceHeaderExtensionBytes} * lastTraceExtensions +
               int64_t{SegySampleBytes(format)} * traceSamples;
    }

    // Reading.
    // The file as it was when Open opened it, before anything was measured
    // (device, inode, size, times): whoever reads it through can compare.
    SegyStream::Stamp openStamp;
    int64_t currentTrace = 0;
    // The last read ran into the end of the data. Also set when a read failed
    // for another reason (stream not open, failed seek, I/O error), so every
    // read loop ends; bReadError then tells the failure from the end of file.
    bool bEOF = true;
    bool bReadError = false;
    // Trace headers whose sample count or interval Read repaired since the
    // last Open or Rewind (a zero replaced, an implausible interval, a count
    // that disagrees with a constant framing).
    int64_t repairedSampleCounts = 0;
    int64_t repairedSampleIntervals = 0;
    // Time range of the traces read (s): the earliest delay, the latest end.
    double minStartTime = 1e38;
    double maxEndTime = -1e38;
    bool bComputeEnvelope = false;
    double envelopePower = 1.0;
    bool bPreFilter = false;
    double preFilterHigh = 0.0, preFilterLow = 0.0, preFilterTaper = 0.0;

    // Pre-scan statistics.
    bool bStatisticsValid = false;
    double minLat = 1e38, maxLat = -1e38, minLon = 1e38, maxLon = -1e38;
    int32_t histogramSize = 10000;
    std::unique_ptr<int32_t[]> histogram;
    double percentileRatio = 0.0;

private:
    // Opening.
    void Fail(const std::string& why);
    // The file header just read into *tapeHeader: its text by CheckEBCDIC,
    // bSwap by StoredSwapped, the binary header put in host order.
    void TakeFileHeader();

    // Extended text blocks (TraceFraming.cpp): honours the count of bytes
    // 3505-3506 where the file bears it out; sets extendedText and
    // dataOffset. False (with the reason) for a count the file says it has
    // but does not hold.
    bool ReadExtendedText();
    // The revision 2 framing of the binary header: first trace offset, data
    // trailer, additional trace headers. False (with the reason) for a file
    // that cannot be framed so.
    bool TakeRev2Framing();
    // How many additional trace headers follow each trace header: the count
    // of bytes 3507-3510 read by the minor revision or, where the 2.0 and 2.1
    // readings disagree, the one that frames the file. False (with the
    // reason) for additional headers that cannot be read.
    bool TakeTraceExtensions();
    // Reads the current trace's additional headers into extensionBytes and
    // extension1: Extension 1, then as many more as its own count (bytes
    // 157-158) says, the file's count where it gives none. A trace whose own
    // count is more than the file's (the most a trace carries) ends the data
    // with the reason.
    bool ReadExtensions();
    // The first trace header's sample count and interval (and its Extension
    // 1's count), which may correct the binary header's.
    void TakeFirstTrace();
    // A revision 2 file whose first trace offset is 0 but whose traces do
    // not begin after the text blocks: the bytes before the first trace, if
    // one count of the binary header's frames the file from a later byte.
    void FindFirstTrace();
    // Where a revision 2 file's traces end and its data trailer begins: by
    // the trailer count where the traces tile the bytes before a stanza
    // there, else by the trace count, else by a walk over the traces' own
    // counts up to the first stanza. Notes what disagreed.
    void FrameTraceData();
    // The length of the trace at p by its own counts (headers and samples),
    // 0 when a stanza begins there, -1 when no whole trace header does (or
    // its Extension 1 counts more additional headers than a trace may
    // carry). `counted`: its header gives the file's count itself, not 0.
    int64_t TraceBytesAt(int64_t p, bool* counted = nullptr);
    // A data trailer stanza begins at p (and at least its first line is there).
    bool StanzaAt(int64_t p);
    // The data trailer begins at `at`, before where the framing put it: the
    // traces end there and the rest is kept as stored.
    void TrailerFoundAt(int64_t at);
    // The trailer count the file holds from dataEnd on: whole 3200-byte
    // records, and notes on the count and any bytes after them.
    void NoteTrailer();

    // The steps of Read: the trace header (host order, sample count
    // repaired), a view of the stored samples, the sample interval repair
    // and the time range. Each sets bEOF (and bReadError) when the data ends.
    // `limit`: the most bytes of samples a trace may hold for this read.
    bool ReadTraceHeader(CSegyTrace& segy, int32_t TraceNumber, StoredTrace* from = nullptr,
                         uint64_t limit = kMaxTraceSampleBytes);
    // The rest of ReadTraceHeader once the header's 240 bytes, as stored,
    // lie in segy.header and the stream after them: the trailer's stanza,
    // the byte order, the additional headers, the sample count and its
    // repairs, and whether the samples may be read. `at`: where it began.
    bool TakeTraceHeader(CSegyTrace& segy, int64_t at, uint64_t limit);
    using EachStored = bool (*)(void*, const unsigned char*);
    long ReadStoredWindowWith(CSegyTrace& segy, StoredTrace* from, long most, EachStored each, void* ctx);
    const unsigned char* ViewSamples(uint32_t c);
    // A trace's sample count from its header's bytes 115-116 (host order)
    // and its Trace Header Extension 1's 137-140 (0 without one).
    uint32_t WideCount(uint16_t count, uint32_t own) const;
    void FinishTrace(CSegyTrace& segy);
    // Reads exactly n bytes; on a short read sets bEOF (and bReadError with
    // the reason when it was not the end of the file) and returns false.
    bool ReadExactly(void* buf, size_t n);
    // Seeks for a positioned read; a failed seek ends the data as an error.
    bool SeekTo(int64_t offset);
    // Ends the data as a read error: bEOF, bReadError, and LastError() as
    // what failed ("read error", "seek failed") and the stream's reason.
    void ReadFailed(const char* what);

    // Pre-scan steps (PreScan.cpp).
    void ResetStatistics();
    double Scanned(const double& figure);
    void EnterTrace(CSegyTrace& scan, double x, double y, bool bSkipZero);
    void EnterTraceFull(CSegyTrace& scan);
    // Reads to the end of the data into scan; returns the time stamp of the
    // last trace read (or of scan as it was when none was read). Sets nTraces
    // to the traces read unless a read error ended the scan.
    double ScanToEnd(CSegyTrace& scan, bool bFirstStamp);
    void ScanWhole();
    // After a scan: true when a read error ended it, and then the figures
    // are back at their starting values and the stamp and count as before.
    struct ScanStart {
        double firstTraceStamp;
        int64_t nTraces;
    };
    bool ScanFailed(const ScanStart& before);

    std::string lastError;
    // A reason the file cannot be read that a trace showed (its additional
    // trace headers); Open refuses the file with it.
    std::string refusal;
    bool contentEnded = false; // see Refused()
    // A read at a position that only a guess of the framing gave (the
    // constant-length check): what it meets says nothing of the file.
    bool guessing = false;
    // The binary header's interval and 16-bit count before the first trace
    // corrected them.
    uint16_t binaryInterval = 0;
    uint16_t binaryCount16 = 0;
};
