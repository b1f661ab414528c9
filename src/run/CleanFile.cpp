// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/CleanFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"
#include "format/StoredSamples.h"
#include "format/TextDetection.h"
#include "run/ExactFactor.h"
#include "run/PeakMedian.h"
#include "run/PeakStore.h"
#include "run/RunningMedian.h"
#include "run/TemporaryOutput.h"
#include "run/UnnamedOutput.h"
#include "run/ZeroRule.h"
#include "trace/SegyTrace.h"

namespace sondrel {

namespace {

constexpr long kProgressInterval = 100; // traces between pump points
// More than this share of a file's traces (dead ones included) zeroed is
// warned about.
constexpr long kManyZeroedPercent = 5;
// Lines of at least this many traces have their chart made on a thread of
// its own during the second pass (about 10 ms for 4 million traces); a
// shorter line's takes less than starting a thread.
constexpr std::size_t kChartAheadTraces = std::size_t{1} << 20;

// Why a file is no longer what its stamp `then` says; empty while it is.
std::string ChangeBetween(const SegyStream::Stamp& then, const SegyStream::Stamp& now) {
    if (now.size < then.size) {
        return "cut short while it was read (" + std::to_string(then.size) + " bytes, now " + std::to_string(now.size) +
               ")";
    }
    if (now.size > then.size) return "grown while it was read";
    if (!(now == then)) return "written to while it was read";
    return "";
}

// One file, in its steps: open and check it, the first pass (the peaks),
// the median, the second pass (zero, repair, write), and the finish (the
// output under its final name, the summary). Each step returns false when
// the file ends there, failed or stopped, with the result saying which.
class FileCleaning {
public:
    FileCleaning(const PlannedFile& file, const CleaningOptions& options, FileObserver& observer,
                 std::unique_ptr<UnnamedOutput>* handoff)
        : file(file), options(options), observer(observer), path(file.input), finalPath(file.output.path),
          naming(file.output.MayReplace() ? TemporaryOutput::Naming::MayReplace : TemporaryOutput::Naming::MustBeFree),
          writing(!options.dryRun), handoff(handoff) {
        result.input = path;
    }

    FileResult Clean() {
        if (OpenAndCheck() && FirstPass() && Median() && SecondPass() && Finish()) {
            result.status = FileStatus::Cleaned;
            result.output = finalPath;
        }
        return std::move(result);
    }

private:
    bool Fail(FailureKind kind, const std::string& reason) {
        result.status = FileStatus::Failed;
        result.failureKind = kind;
        result.reason = reason;
        return false;
    }
    bool Stop() {
        result.status = FileStatus::Stopped;
        return false;
    }
    // A pump point: the front end may ask the run to stop there.
    bool Pump(int pass, long traces, int64_t bytes) {
        observer.Progress({pass, traces, bytes, in->fileSize - in->dataOffset});
        return !observer.StopRequested() || Stop();
    }
    void Note(FileNoteKind kind, NoteSeverity severity, std::string text) {
        notes.push_back(FileNote{kind, severity, std::move(text)});
    }
    // A read error, or what a change of the file made of one (a file cut
    // short under a mapped window reads as an I/O error there).
    bool ReadFailed() {
        const std::string why = ChangeNow();
        if (!why.empty()) return Fail(FailureKind::Changed, why);
        // A trace laid out as the reader does not support, met on the way:
        // the file as it is, not its reading.
        return Fail(in->Refused() ? FailureKind::NotCleanable : FailureKind::ReadError, in->LastError());
    }
    // The input at a stage of the work is still the file stamped when it
    // was opened; otherwise the file fails, saying what changed.
    bool Unchanged(CleaningStage stage) {
        observer.StageReached(stage);
        const std::string why = ChangeNow();
        return why.empty() || Fail(FailureKind::Changed, why);
    }
    std::string ChangeNow() const {
        SegyStream::Stamp now;
        if (!in->stream.GetStamp(now)) return "";
        return ChangeBetween(before, now);
    }

    bool OpenAndCheck();
    bool StartOutput();
    bool ReadPeaks();
    bool TookTrace(const StoredTrace& from, const unsigned char* raw, const segy::StoredFigures& figures,
                   uint64_t exact);
    bool FirstPass();
    bool Median();
    bool SecondPass();
    bool SecondPassByRuns(std::optional<RunningMedian>& running);
    void RecordZeroed(double peak, double traceMedian, double traceThreshold, bool seen);
    bool Finish();
    void NoteRepairsAndShare();
    // What the reader's framing found wrong in the file's counts, and a
    // revision 2 trace count that is not the traces read.
    void NoteCounts();
    // The window a running median would suit this line with: about a third
    // of an ensemble where the headers give ensembles of a few traces or
    // more (shorter than a gather, so that a gather's own level does not
    // become the median), odd and at least 5; otherwise 51.
    std::size_t SuggestedWindow() const {
        const long perEnsemble = ensembles > 0 ? read / ensembles : 0;
        if (ensembles < 2 || perEnsemble < 5) return 51;
        std::size_t n = static_cast<std::size_t>((perEnsemble + 1) / 3);
        if (n % 2 == 0) ++n;
        return std::max<std::size_t>(n, 5);
    }

    const PlannedFile& file;
    const CleaningOptions& options;
    FileObserver& observer;
    const std::string& path;
    const std::string& finalPath;
    const TemporaryOutput::Naming naming; // replaces only what stood there when the run was planned
    const bool writing;
    // Where a finished output goes unnamed, for the caller to name; null:
    // named here.
    std::unique_ptr<UnnamedOutput>* const handoff;
    FileResult result;
    // Integer samples are compared exactly (ExactlyAbove): with the factor
    // as a fraction, each peak and median as an integer. Doubles hold those
    // of up to 32 bits; the 64-bit formats keep each trace's peak and the
    // median as integers besides.
    bool wideIntegers = false;
    std::vector<uint64_t> exactPeaks; // formats 9 and 12, a trace each
    uint64_t exactMedian = 0;
    std::optional<ExactFactor> exactFactor;
    bool exactRule = false;
    void TakeExactMedian() {
        exactFactor = ExactFactorFor(options.thresholdFactor, options.thresholdExact);
        // A running median of 64-bit peaks is a double's.
        exactRule = segy::IsIntegerFormat(in->format) && exactFactor && !(wideIntegers && options.runningMedian > 0);
        exactMedian = WholeMagnitude(median);
        if (wideIntegers && !exactPeaks.empty()) {
            std::vector<uint64_t> sorted = exactPeaks;
            const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
            std::nth_element(sorted.begin(), middle, sorted.end());
            exactMedian = *middle;
        }
    }
    uint64_t ExactPeak(double peak) const {
        return wideIntegers ? exactPeaks[static_cast<size_t>(written)] : WholeMagnitude(peak);
    }
    uint64_t ExactMedian(double traceMedian) const {
        return options.runningMedian == 0 ? exactMedian : WholeMagnitude(traceMedian);
    }
    // The trace the second pass holds is above its threshold. A trace that
    // the first pass did not see (the file grew) by its double peak.
    bool Zeroes(bool seen, double peak, double traceMedian) const {
        if (exactRule && seen) {
            return traceMedian != 0.0 && ExactlyAbove(ExactPeak(peak), ExactMedian(traceMedian), *exactFactor);
        }
        return ZeroesTrace(peak, traceMedian, options.thresholdFactor);
    }
    std::vector<FileNote> notes;

    // Destroyed in reverse: the output (and its copy-ahead thread, which reads
    // the input) goes before its temporary file is removed, and both before
    // the input.
    std::unique_ptr<CSegyFileIn> in = std::make_unique<CSegyFileIn>();
    std::unique_ptr<TemporaryOutput> tmp;
    std::unique_ptr<CSegyFileOut> out = std::make_unique<CSegyFileOut>();
    std::unique_ptr<CSegyTrace> trace;
    SegyStream::Stamp before;
    bool writeAhead = false; // the first pass hands its converted traces to the output's write-ahead

    // The first pass: each trace's peak and verbatim flag, about 4 bytes a
    // trace (shared with the front end's chart, which may keep it).
    std::shared_ptr<PeakStore> peaks = std::make_shared<PeakStore>();
    long read = 0;
    // Every trace the first pass read lies right after the one before it,
    // `uniformBytes` long, its header as stored (nothing repaired): then the
    // second pass knows where each trace lies without reading it.
    bool asStoredRuns = false;
    int64_t uniformBytes = 0;
    // Runs of traces of one field record number (bytes 9-12): the line's
    // ensembles, when it has them (a gather a shot).
    long ensembles = 0;
    int32_t fieldRecord = 0;
    int64_t consumed = 0; // bytes of the file header, text blocks and whole traces read
    int16_t firstScalar = 0;
    long long trailing = 0;
    // The median and the threshold.
    double median = 0.0;
    double threshold = 0.0;
    bool deadMajority = false;
    // The second pass.
    long written = 0;
    long zeroed = 0;
    std::vector<ZeroedTrace> zeroedTraces;
    std::optional<PeakSeriesBuilder> followingChart; // under a running median
    // The threshold the chart draws: none where nothing could be cut.
    double ChartThreshold() const { return deadMajority ? std::numeric_limits<double>::quiet_NaN() : threshold; }
    std::future<PeakSeries> chartAhead; // a long line's chart, made during the second pass
};

// The plan lets the file's outputs be made, the input opens, and it has a
// sample count.
bool FileCleaning::OpenAndCheck() {
    if (!file.clash.empty()) return Fail(FailureKind::NameClash, file.clash);
    // Mapped from the start, so that a trace of any length is taken as stored.
    in->mapReads = true;
    if (!in->Open(path.c_str())) return Fail(FailureKind::NotCleanable, in->LastError());
    // The second pass writes what the first one found: the file must stay
    // the one measured when it was opened, through both passes and until the
    // output takes its name.
    before = in->openStamp;
    SegyStream::Stamp measured = before;
    measured.size = in->fileSize;
    if (measured.size != before.size) return Fail(FailureKind::Changed, ChangeBetween(before, measured));
    // With no count anywhere every trace would be read as a bare header, the
    // samples as the next headers: the output would be garbage.
    if (in->GetSamples() == 0 && in->fileSize > in->dataOffset) {
        return Fail(FailureKind::NotCleanable,
                    "the sample count is 0 in the binary header and in the first trace header");
    }
    if (!Unchanged(CleaningStage::Opened)) return false;

    // Its header alone: both passes take the samples as stored.
    trace = std::make_unique<CSegyTrace>(0);
    // Both passes take the samples as stored, where the page cache holds
    // them (mapped windows; buffered reads where the file cannot be mapped):
    // the peak straight from the stored words, and the output of a trace that
    // is kept straight from its input bytes.
    in->stream.MapForReading(true);

    // The output lays its traces at the input's offsets. When the input is
    // big-endian like it, the output holds most of the input's trace bytes
    // as they are: they are copied file to file on a thread of the output's
    // own while the first pass reads (cloned, where the file system shares
    // blocks and the options allow it: then only what differs gets blocks
    // of its own). Otherwise the first pass converts each
    // trace while it holds it, and a thread of the output's own writes it.
    // Either way the second pass writes only what differs. Where the output
    // cannot be made this early, the second pass makes it (and says why it
    // cannot).
    if (writing && in->fileSize > in->dataOffset) {
        const bool ahead =
            StartOutput() &&
            (in->bSwap == out->bSwap
                 ? out->stream.CopyAhead(in->stream, in->dataOffset, static_cast<size_t>(in->fileSize - in->dataOffset))
                 : (writeAhead = out->stream.StartWriteAhead(in->dataOffset)));
        if (!ahead) {
            out = std::make_unique<CSegyFileOut>();
            tmp.reset();
        }
    }
    return true;
}

// The output as a temporary file in its final folder, open for writing.
bool FileCleaning::StartOutput() {
    tmp = std::make_unique<TemporaryOutput>(finalPath, options.durable);
    if (!tmp->Created())
        return Fail(FailureKind::OutputError, "output " + finalPath + " cannot be created: " + tmp->Error());
    if (!out->OpenDescriptor(tmp->Descriptor()))
        return Fail(FailureKind::OutputError, "output " + finalPath + " " + out->LastError());
    out->stream.ShareBlocks(options.shareBlocks);
    out->stream.WriteBackEarly(options.durable);
    return true;
}

// The peak of every trace, walking the traces by their own sample counts,
// and whether each trace's words all come back unchanged from the plain
// path's round trip (then a kept trace is copied as it is). The traces that
// lie whole in the input's mapped window are taken a window at a time, up
// to the next pump point (one guarded walk over them); any other trace on
// its own, piece by piece.
bool FileCleaning::ReadPeaks() {
    peaks->Clear();
    exactPeaks.clear();
    wideIntegers = in->format == kFormatInt64 || in->format == kFormatUInt64;
    read = 0;
    ensembles = 0;
    consumed = in->dataOffset;
    asStoredRuns = true;
    StoredTrace from;
    // A trace of the window: its samples lie in one piece.
    auto inWindow = [&](const unsigned char* raw) {
        const uint32_t count = in->traceSamples;
        const segy::StoredFigures figures = segy::StoredScan(in->format, raw, count, in->bSwap);
        const uint64_t exact = wideIntegers ? segy::StoredIntegerPeak(in->format, raw, count, in->bSwap) : 0;
        return TookTrace(from, raw, figures, exact);
    };
    while (!in->bEOF) {
        const long most = kProgressInterval - read % kProgressInterval;
        if (in->ReadStoredWindow(*trace, &from, most, inWindow) == 0) {
            if (in->bEOF) break;
            const unsigned char* raw = in->ReadStored(*trace, &from);
            if (raw == nullptr) break;
            const uint32_t count = in->traceSamples;
            // Piece by piece, so that a long trace need not be resident whole.
            segy::StoredFigures figures;
            uint64_t exact = 0;
            if (!in->TouchStoredInPieces(raw, count, [&](const unsigned char* piece, uint32_t m) {
                    const segy::StoredFigures f = segy::StoredScan(in->format, piece, m, in->bSwap);
                    figures.peak = f.peak > figures.peak ? f.peak : figures.peak;
                    figures.verbatim = figures.verbatim && f.verbatim;
                    if (wideIntegers) exact = std::max(exact, segy::StoredIntegerPeak(in->format, piece, m, in->bSwap));
                })) {
                break;
            }
            if (!TookTrace(from, raw, figures, exact)) break;
        }
        if (in->bEOF) break;
        if (read % kProgressInterval == 0 && !Pump(1, read, consumed - in->dataOffset)) return false;
    }
    return true;
}

// The first pass's figures of the trace the input read last (at `from`, its
// samples at raw): kept, and handed to the write-ahead. False when its
// samples could not be read for that (the input says why).
bool FileCleaning::TookTrace(const StoredTrace& from, const unsigned char* raw, const segy::StoredFigures& figures,
                             uint64_t exact) {
    if (wideIntegers) exactPeaks.push_back(exact);
    if (writeAhead && !out->AheadStored(*trace->header, from, *in, raw)) return false;
    if (read == 0) firstScalar = trace->header->CoordinateScalar;
    if (read == 0 || trace->header->FieldRecord != fieldRecord) ++ensembles;
    fieldRecord = trace->header->FieldRecord;
    peaks->Append(figures.peak, figures.verbatim);
    const int64_t bytes = in->LastTraceBytes();
    if (read == 0) uniformBytes = bytes;
    asStoredRuns =
        asStoredRuns && bytes == uniformBytes && from.offset == consumed && !in->extension1Repaired && from.asStored;
    consumed += bytes;
    ++read;
    return true;
}

bool FileCleaning::FirstPass() {
    if (!ReadPeaks()) return false;
    if (in->bReadError) return ReadFailed();
    // A walk that does not end at the end of the file was misled by a header:
    // one count that tiles the data exactly explains the file better.
    if (consumed != in->dataEnd) {
        const auto framing = in->FrameByConstantCount();
        if (framing != CSegyFileIn::Framing::TraceHeaders) {
            if (writeAhead) out->stream.DisownAhead(); // its traces were framed otherwise
            writeAhead = false;
            if (!ReadPeaks()) return false;
            if (in->bReadError) return ReadFailed();
            Note(FileNoteKind::ConstantFraming, NoteSeverity::Warning,
                 "the trace headers' sample counts do not add up to the file's length; read as " +
                     std::to_string(read) + " traces of " + std::to_string(in->framedSamples) + " samples, the " +
                     (framing == CSegyFileIn::Framing::BinaryHeaderCount ? "binary header's count"
                                                                         : "first trace header's count"));
        }
    }
    // The reader drops a trace that the end of the file cuts short.
    trailing = in->dataEnd - consumed;
    if (peaks->empty()) {
        return Fail(FailureKind::NotCleanable,
                    trailing > 0 ? "no whole trace (the file ends inside the first trace)" : "no traces");
    }
    if (trailing > 0) {
        Note(FileNoteKind::TrailingBytes, NoteSeverity::Warning,
             "the file ends inside trace " + std::to_string(read + 1) + "; its " + std::to_string(trailing) +
                 " bytes are not in the output");
    }
    NoteCounts();
    if (!in->extendedText.empty()) {
        const size_t blocks = in->extendedText.size() / segy::kTextBlockBytes;
        Note(FileNoteKind::ExtendedText, NoteSeverity::Note,
             std::to_string(blocks) + " extended text block" + (blocks == 1 ? "" : "s") + " copied");
    }
    return Unchanged(CleaningStage::FirstPassRead);
}

bool FileCleaning::Median() {
    in->Rewind();
    // The median is the element at n / 2 of the sorted peaks (the upper middle
    // one for an even count, no averaging), selected where the peaks are held.
    median = MedianPeak(*peaks);
    threshold = median * options.thresholdFactor;
    TakeExactMedian();
    // With more than half the traces dead the median peak is 0, and so would
    // be the threshold: every live trace would go. Zero nothing instead.
    // (Under a running median each trace's own window decides so.)
    deadMajority = median == 0.0;
    if (deadMajority && options.runningMedian == 0) {
        Note(FileNoteKind::DeadMajority, NoteSeverity::Warning,
             "the median peak is 0 (more than half the traces are all zero): no trace was zeroed");
    }
    observer.PeaksReady(peaks, deadMajority || options.runningMedian > 0 ? std::numeric_limits<double>::quiet_NaN()
                                                                         : threshold);
    // A long line's chart is made while the second pass goes on (mostly
    // waiting for the copy of the input), from the same peaks and
    // threshold; the second pass leaves the peaks as they are. Where no
    // thread is to be had, Finish makes it.
    if (options.runningMedian == 0 && peaks->size() >= kChartAheadTraces) {
        try {
            chartAhead = std::async(std::launch::async, [held = std::shared_ptr<const PeakStore>(peaks),
                                                         at = ChartThreshold()] { return MakePeakSeries(*held, at); });
        } catch (const std::system_error&) {
        }
    }
    return !observer.StopRequested() || Stop();
}

// Zero the spikes, repair the navigation, write. A dry run does all of it
// but the writing.
bool FileCleaning::SecondPass() {
    if (writing) {
        if (!tmp && !StartOutput()) return false;
        out->TakeLayoutOf(*in, read, trailing > 0);
    }
    int64_t done = 0; // trace bytes of this pass
    if (options.navigationFix && firstScalar < 0) {
        // A negative scalar already divides; negating it makes it multiply.
        Note(FileNoteKind::NavigationScalar, NoteSeverity::Warning,
             "the navigation repair was applied, but the first trace's coordinate scalar is already " +
                 std::to_string(firstScalar) + " (a divisor); the repair makes it a multiplier");
    }
    // Each trace's median as the second pass reaches it, under a running
    // median: the window's, computed as it goes (no threshold is kept per
    // trace).
    std::optional<RunningMedian> running;
    if (options.runningMedian > 0) {
        running.emplace(*peaks, options.runningMedian);
        followingChart.emplace(peaks->size(), true);
    }
    if (asStoredRuns && !options.navigationFix && (!writing || in->bSwap == out->bSwap)) {
        return SecondPassByRuns(running);
    }
    StoredTrace from;
    while (!in->bEOF) {
        const unsigned char* raw = in->ReadStored(*trace, &from);
        if (raw == nullptr) break;
        const uint32_t count = in->traceSamples;
        // The figures of the first pass; a trace that it did not see (the
        // file has grown) is looked at now.
        segy::StoredFigures figures;
        const bool seen = static_cast<size_t>(written) < peaks->size();
        if (seen) {
            figures = {(*peaks)[static_cast<size_t>(written)], peaks->Verbatim(static_cast<size_t>(written))};
        } else if (!in->TouchStored([&] { figures = segy::StoredScan(in->format, raw, count, in->bSwap); })) {
            break;
        }
        const double traceMedian = running && seen ? running->Next() : median;
        const double traceThreshold = running && seen ? traceMedian * options.thresholdFactor : threshold;
        // Strictly greater: a peak equal to the threshold stays, and an
        // unordered comparison (NaN) leaves the trace as it is. A median of 0
        // (more than half the window dead) zeroes nothing.
        const bool zero = Zeroes(seen, figures.peak, traceMedian);
        // The chart of a threshold that follows the line, as the pass meets
        // each trace (its thresholds are known here and nowhere else).
        if (followingChart && seen) {
            followingChart->Add(static_cast<size_t>(written), figures.peak, traceMedian != 0.0 ? traceThreshold : 0.0,
                                zero);
        }
        if (zero) RecordZeroed(figures.peak, traceMedian, traceThreshold, seen);
        done += in->LastTraceBytes();
        if (writing) {
            if (!out->WriteEdited(*in, *trace->header, from, raw, {zero, options.navigationFix})) break;
            if (out->bWriteError) break;
        }
        ++written;
        if (written % kProgressInterval == 0 && !Pump(2, written, done)) return false;
    }
    // A revision 2 data trailer follows the last trace as stored.
    if (writing && !in->bReadError && in->trailerBytes > 0) {
        out->CopyTrailer(in->stream, in->dataEnd, in->trailerBytes);
    }
    // The copies from the input are made as the output is written out, so
    // the input is looked at again only after that.
    out->Close();
    return true;
}

// The trace the second pass holds is zeroed: counted, and listed with its
// header as stored (before the navigation repair).
void FileCleaning::RecordZeroed(double peak, double traceMedian, double traceThreshold, bool seen) {
    ++zeroed;
    const SegyHeaderType& h = *trace->header;
    zeroedTraces.push_back({written + 1, h.TraceSequenceLine, h.FieldRecord, h.SourceX, h.SourceY, h.CoordinateScalar,
                            h.Year, h.DayOfYear, h.Hour, h.Minute, h.Second, peak, traceMedian, traceThreshold});
    if (exactRule && seen) {
        zeroedTraces.back().exact = true;
        zeroedTraces.back().exactPeak = ExactPeak(peak);
        zeroedTraces.back().exactMedian = ExactMedian(traceMedian);
    }
    if (in->traceExtensions > 0) {
        zeroedTraces.back().hasExtension1 = true;
        zeroedTraces.back().sourceXExt1 = in->extension1.SourceX;
        zeroedTraces.back().sourceYExt1 = in->extension1.SourceY;
    }
}

// The second pass where the first found every trace as stored, one after
// the other at one length, and the output keeps the input's byte order and
// repairs no header: a kept trace is its input's bytes, so each run of kept
// traces goes out as one copy of the input (already in place where the copy
// ahead put it), and only a zeroed trace is read again, for its header. The
// decisions, the running median and the chart go trace by trace as in the
// plain pass; a file that changes meanwhile is caught by its stamp (and a
// copy from a file cut short fails as a read of it).
bool FileCleaning::SecondPassByRuns(std::optional<RunningMedian>& running) {
    const auto traces = static_cast<long>(peaks->size());
    int64_t runStart = in->dataOffset; // the first byte of the kept traces not yet written
    // The zeroed traces lie far apart, mostly: each is read where it lies,
    // not with the window of the traces after it.
    in->stream.ScatteredReads(true);
    StoredTrace from;
    for (written = 0; written < traces;) {
        const auto i = static_cast<size_t>(written);
        const double peak = (*peaks)[i];
        const double traceMedian = running ? running->Next() : median;
        const double traceThreshold = running ? traceMedian * options.thresholdFactor : threshold;
        const bool zero = Zeroes(true, peak, traceMedian);
        if (followingChart) followingChart->Add(i, peak, traceMedian != 0.0 ? traceThreshold : 0.0, zero);
        const int64_t at = in->dataOffset + int64_t{written} * uniformBytes;
        if (zero) {
            if (writing) out->CopyStoredRun(in->stream, runStart, at - runStart, (at - runStart) / uniformBytes);
            if (!in->SeekToTraceAt(at, written)) break;
            const unsigned char* raw = in->ReadStored(*trace, &from);
            if (raw == nullptr) break;
            RecordZeroed(peak, traceMedian, traceThreshold, true);
            if (writing && !out->WriteEdited(*in, *trace->header, from, raw, {true, false})) break;
            runStart = at + uniformBytes;
        }
        if (writing && out->bWriteError) break;
        ++written;
        if (written % kProgressInterval == 0 && !Pump(2, written, int64_t{written} * uniformBytes)) return false;
    }
    if (writing && !in->bReadError && !out->bWriteError) {
        const int64_t end = in->dataOffset + int64_t{written} * uniformBytes;
        out->CopyStoredRun(in->stream, runStart, end - runStart, (end - runStart) / uniformBytes);
        // A revision 2 data trailer follows the last trace as stored.
        if (in->trailerBytes > 0) out->CopyTrailer(in->stream, in->dataEnd, in->trailerBytes);
    }
    out->Close();
    return true;
}

// The output under its final name when everything held, and the summary.
bool FileCleaning::Finish() {
    // A change of the input explains any error that came of it (a file cut
    // short under a mapped window ends the reading, or the output's copies
    // from it, with an I/O error).
    observer.StageReached(CleaningStage::SecondPassWritten);
    if (const std::string why = ChangeNow(); !why.empty()) return Fail(FailureKind::Changed, why);
    if (in->bReadError) return ReadFailed();
    if (out->bWriteError) {
        // The output's copies of the input's bytes read the input too.
        if (out->stream.SourceFailed()) return Fail(FailureKind::ReadError, "read error: " + out->stream.Error());
        return Fail(FailureKind::OutputError, "output " + finalPath + " " + out->LastError());
    }
    if (written != read) {
        return Fail(FailureKind::Changed, "the file changed while it was cleaned (" + std::to_string(read) +
                                              " traces, then " + std::to_string(written) + ")");
    }
    NoteRepairsAndShare();

    CleanedFileSummary& summary = result.summary;
    if (writing) {
        // What made the output: the input as it was stamped when it was
        // opened (and found the same ever since), the options, the output as
        // it will stand under its name.
        Provenance& p = summary.provenance.emplace(
            Provenance::For(before.inode, static_cast<int64_t>(before.size), before.modified, options));
        if (const std::optional<OutputNow> output = OutputNow::OfDescriptor(tmp->Descriptor())) p.SetOutput(*output);
    }
    summary.input = path;
    summary.outputName = finalPath;
    summary.tracesRead = read;
    summary.tracesZeroed = zeroed;
    summary.medianPeak = median;
    if (exactRule && options.runningMedian == 0) summary.exactMedian = exactMedian;
    summary.threshold = threshold;
    summary.runningMedian = options.runningMedian;
    summary.dryRun = !writing;
    summary.trailingBytes = trailing;
    summary.outputBytes = consumed + in->trailerBytes;
    if (writing) {
        summary.bytesWritten = out->stream.BytesStored();
        summary.bytesCloned = out->stream.BytesCloned();
    }
    summary.notes = std::move(notes);
    summary.zeroedTraces = std::move(zeroedTraces);
    // Marked by the rule the second pass zeroed by; with a dead majority
    // nothing was cut, and there is no threshold to draw.
    summary.chart = followingChart       ? followingChart->Done()
                    : chartAhead.valid() ? chartAhead.get()
                                         : MakePeakSeries(*peaks, ChartThreshold());
    if (writing) {
        // Stored, then given its name: here, or by the caller, with the
        // outputs of other files. Until then the input is held open, to be
        // compared with its stamp just before the name is taken.
        if (handoff != nullptr) {
            *handoff = std::make_unique<UnnamedOutput>(std::move(tmp), naming, finalPath,
                                                       [input = in->stream.ReadHandle(), stamp = before] {
                                                           SegyStream::Stamp now;
                                                           if (!input || !SegyStream::StampOf(input->fd, now))
                                                               return std::string();
                                                           return ChangeBetween(stamp, now);
                                                       });
        } else {
            UnnamedOutput output(std::move(tmp), naming, finalPath, [this] {
                observer.StageReached(CleaningStage::Storing);
                return ChangeNow();
            });
            output.Commit();
            if (const std::optional<UnnamedOutput::Failure> failed = output.Failed()) {
                result.summary = {};
                return Fail(failed->kind, failed->reason);
            }
        }
    }
    in->Close();
    return true;
}

void FileCleaning::NoteCounts() {
    for (const std::string& text : in->framingNotes) Note(FileNoteKind::CountsDisagree, NoteSeverity::Warning, text);
    const uint64_t stated = in->statedTraceCount;
    const auto held = static_cast<uint64_t>(read);
    // A count that includes the trace the file cuts short is right.
    if (stated != 0 && stated != held && !(trailing > 0 && stated == held + 1)) {
        Note(FileNoteKind::CountsDisagree, NoteSeverity::Warning,
             "the binary header's trace count (bytes 3513-3520) is " + std::to_string(stated) +
                 ", but the file holds " + std::to_string(read) + " traces; the output states " + std::to_string(read));
    }
}

void FileCleaning::NoteRepairsAndShare() {
    const int64_t counts = in->repairedSampleCounts, intervals = in->repairedSampleIntervals;
    if (counts > 0 || intervals > 0) {
        auto many = [](int64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
        std::string text = "trace headers repaired:";
        if (counts > 0) text.append(" ").append(many(counts, "sample count"));
        if (counts > 0 && intervals > 0) text.append(",");
        if (intervals > 0) text.append(" ").append(many(intervals, "sample interval"));
        Note(FileNoteKind::HeaderRepairs, NoteSeverity::Note, text);
    }
    // A threshold relative to the median holds where spikes are rare. When
    // many traces go, the amplitude more likely varies along the line and
    // the cut took real signal: the user is told to look at the chart.
    if (zeroed > 0 && zeroed * 100 > kManyZeroedPercent * read) {
        const double share = 100.0 * static_cast<double>(zeroed) / static_cast<double>(read);
        char shown[32];
        // Two decimals where one would round down to the limit itself.
        std::snprintf(shown, sizeof shown, share < kManyZeroedPercent + 0.05 ? "%.2f" : "%.1f", share);
        std::string text = std::to_string(zeroed) + " of " + std::to_string(read) + " traces zeroed (" + shown +
                           " %): amplitude that varies along the line (a gather, a gain change) can put real signal "
                           "over the threshold; the chart shows where";
        std::size_t n = 0, hintAt = std::string::npos;
        if (options.runningMedian == 0) {
            n = SuggestedWindow();
            text += "; a threshold that follows the line may suit it: a running median over " + std::to_string(n) +
                    " traces";
            hintAt = text.size();
            text += " (--running-median=" + std::to_string(n) + ")";
        }
        Note(FileNoteKind::ManyZeroed, NoteSeverity::Warning, text);
        notes.back().suggestedWindow = n;
        notes.back().hintAt = hintAt;
    }
}

} // namespace

FileResult CleanFile(const PlannedFile& file, const CleaningOptions& options, FileObserver& observer) {
    return FileCleaning(file, options, observer, nullptr).Clean();
}

FileResult CleanFile(const PlannedFile& file, const CleaningOptions& options, FileObserver& observer,
                     std::unique_ptr<UnnamedOutput>& unnamed) {
    unnamed.reset();
    return FileCleaning(file, options, observer, &unnamed).Clean();
}

} // namespace sondrel
