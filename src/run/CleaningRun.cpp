// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/CleaningRun.h"
#include "run/PeakMedian.h"
#include "run/PeakStore.h"
#include "run/TemporaryOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "file/SegyFileIn.h"
#include "file/SegyFileOut.h"
#include "format/ByteOrder.h"
#include "format/StoredSamples.h"
#include "format/TextDetection.h"
#include "trace/SegyTrace.h"

namespace sondrel {

namespace {

constexpr long kProgressInterval = 100; // traces between status texts and event pumps
// More than this share of a file's traces (dead ones included) zeroed is
// warned about.
constexpr long kManyZeroedPercent = 5;

// Keeps chart repainting suspended for the first pass and resumes it on every
// way out of the file, so an abandoned file never leaves the chart frozen.
class ChartSuspension {
public:
    explicit ChartSuspension(CleaningFrontEnd& ui) : ui(ui) { ui.SuspendChart(); }
    ~ChartSuspension() { Resume(); }
    void Resume() {
        if (suspended) ui.ResumeChart();
        suspended = false;
    }

private:
    CleaningFrontEnd& ui;
    bool suspended = true;
};

// Parasound navigation: the profiler stores the coordinate scalar with the
// wrong sign and the source coordinates ten times too large. Header in host order.
void FixParasoundNavigation(SegyHeaderType& h) {
    h.CoordinateScalar = static_cast<int16_t>(-static_cast<int32_t>(h.CoordinateScalar)); // -32768 stays
    h.SourceX /= 10;                                                                      // truncation toward zero
    h.SourceY /= 10;
}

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

} // namespace

CleaningRun::CleaningRun(CleaningFrontEnd& frontEnd, CleaningOptions opts) : ui(frontEnd), options(std::move(opts)) {}

bool CleaningRun::Run() {
    std::vector<std::string> paths;
    if (!ui.ShowOpenDialog(paths)) return false;
    for (const auto& p : paths) ui.AddFile(p);
    RefuseOutputs(OutputClashes(paths, options));
    for (const auto& p : paths) {
        CleanFile(p);
        if (stopped) break;
    }
    return true;
}

std::map<std::string, std::string> CleaningRun::OutputClashes(const std::vector<std::string>& inputs,
                                                              const CleaningOptions& options) {
    // Every input by what it is on disk, so that a second name for it (a
    // symbolic or hard link) is known too.
    std::map<std::pair<dev_t, ino_t>, std::string> byIdentity;
    for (const std::string& input : inputs) {
        struct stat st {};
        if (::stat(input.c_str(), &st) == 0) byIdentity.emplace(std::pair{st.st_dev, st.st_ino}, input);
    }
    std::map<std::string, std::string> clashes;
    for (const std::string& input : inputs) {
        const std::string output = FinalPath(options, input);
        struct stat link {
        }, target{};
        if (::lstat(output.c_str(), &link) != 0) continue; // nothing there to replace
        if (::stat(output.c_str(), &target) == 0) {
            if (const auto it = byIdentity.find({target.st_dev, target.st_ino}); it != byIdentity.end()) {
                clashes[input] = "its output " + output + " would replace " + it->second + ", an input of this run";
                continue;
            }
        }
        if (!S_ISREG(link.st_mode)) clashes[input] = "its output " + output + " exists and is not a regular file";
    }
    return clashes;
}

void CleaningRun::ClaimOutput(const std::string& path) { writtenOutputs[FinalPath(options, path)] = path; }

std::string CleaningRun::FinalPath(const CleaningOptions& options, const std::string& path) {
    const std::string name = OutputName(path);
    const std::string folder = options.besideInput ? TemporaryOutput::FolderOf(path) : options.outputDirectory;
    if (folder.empty()) return name;
    return folder.back() == '/' && options.besideInput ? folder + name : folder + "/" + name;
}

std::string CleaningRun::OutputName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + "_cln.sgy";
}

// One file, in the steps of the run: open and check it, the first pass (the
// peaks), the median and the chart, the second pass (zero, repair, write),
// and the finish (the output under its final name, the summary). Each step
// returns false when the file ends there: failed (said through the front
// end) or the run stopped at a pump point.
class CleaningRun::FileJob {
public:
    FileJob(CleaningRun& run, const std::string& path)
        : run(run), ui(run.ui), options(run.options), path(path), outputName(OutputName(path)),
          finalPath(FinalPath(run.options, path)), writing(!run.options.dryRun) {}

    bool Clean() { return OpenAndCheck() && FirstPass() && MedianAndChart() && SecondPass() && Finish(); }

private:
    bool Fail(FailureKind kind, const std::string& reason) {
        ui.SetStatusText(path + " : " + kFailedWord + ": " + reason);
        ui.FileFailed(path, kind, reason);
        return false;
    }
    // A pump point: the window may ask the run to stop (it is closing).
    bool Pump() {
        ui.ProcessEvents();
        if (ui.StopRequested()) run.stopped = true;
        return !run.stopped;
    }
    void Note(FileNoteKind kind, NoteSeverity severity, std::string text) {
        notes.push_back(FileNote{kind, severity, std::move(text)});
    }
    // The input at a stage of the work is still the file stamped when it
    // was opened; otherwise the file fails, saying what changed.
    // A read error, or what a change of the file made of one (a file cut
    // short under a mapped window reads as an I/O error there).
    bool ReadFailed() {
        const std::string why = ChangeNow();
        return why.empty() ? Fail(FailureKind::ReadError, in->LastError()) : Fail(FailureKind::Changed, why);
    }
    bool Unchanged(CleaningStage stage) {
        ui.StageReached(stage);
        const std::string why = ChangeNow();
        return why.empty() || Fail(FailureKind::Changed, why);
    }
    std::string ChangeNow() const {
        SegyStream::Stamp now;
        if (!in->stream.GetStamp(now)) return "";
        return ChangeBetween(before, now);
    }

    bool OpenAndCheck();
    bool FirstPass();
    bool ReadPeaks();
    bool MedianAndChart();
    bool SecondPass();
    bool Finish();

    CleaningRun& run;
    CleaningFrontEnd& ui;
    const CleaningOptions& options;
    const std::string path;
    const std::string outputName;
    const std::string finalPath;
    std::vector<FileNote> notes;

    // Destroyed in reverse: the output (and its copy-ahead thread, which reads
    // the input) goes before its temporary file is removed, and both before
    // the input.
    std::unique_ptr<CSegyFileIn> in = std::make_unique<CSegyFileIn>();
    std::optional<TemporaryOutput> tmp;
    std::unique_ptr<CSegyFileOut> out = std::make_unique<CSegyFileOut>();
    std::unique_ptr<CSegyTrace> trace;
    std::optional<ChartSuspension> chart;
    SegyStream::Stamp before;
    int format = 0;
    bool inSwap = false;
    const bool writing;
    bool writeAhead = false; // the first pass hands its converted traces to the output's write-ahead
    int64_t sampleBytes = 0;

    // The first pass: each trace's peak and verbatim flag, about 4 bytes a
    // trace (shared with the front end's chart until it has its threshold).
    std::shared_ptr<PeakStore> peaks = std::make_shared<PeakStore>();
    long read = 0;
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
    bool readError = false;
    std::string readWhy;
    int64_t countRepairs = 0, intervalRepairs = 0;
};

bool CleaningRun::CleanFile(const std::string& path) {
    segyName = path;
    FileJob job(*this, path);
    return job.Clean();
}

// The output name is free, the input opens, and it has a sample count.
bool CleaningRun::FileJob::OpenAndCheck() {
    if (const auto clash = run.refused.find(path); clash != run.refused.end()) {
        return Fail(FailureKind::NameClash, clash->second);
    }
    if (const auto earlier = run.writtenOutputs.find(finalPath); earlier != run.writtenOutputs.end()) {
        if (options.refuseRepeatedOutput) {
            return Fail(FailureKind::NameClash, "its output " + finalPath + " is the output of " + earlier->second +
                                                    ", an earlier input of this run");
        }
        Note(FileNoteKind::OutputReplaced, NoteSeverity::Warning,
             "its output " + finalPath + " replaces the one written from " + earlier->second + " in this run");
    }
    const std::string folder = TemporaryOutput::FolderOf(finalPath);
    if (writing && options.noteLeftovers && !run.foldersLookedAt.contains(folder)) {
        const std::vector<std::string> left = TemporaryOutput::Leftovers(folder);
        if (!left.empty()) {
            std::string text = "temporary files left by an earlier run that was killed (Sondrel removes only its own):";
            for (const std::string& f : left) text.append(" ").append(f);
            Note(FileNoteKind::Leftovers, NoteSeverity::Note, text);
        }
    }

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

    trace = std::make_unique<CSegyTrace>(static_cast<int>(in->GetSamples()));
    chart.emplace(ui);
    // Both passes take the samples as stored, where the page cache holds
    // them (mapped windows; buffered reads where the file cannot be mapped):
    // the peak straight from the stored words, and the output of a trace that
    // is kept straight from its input bytes.
    in->stream.MapForReading(true);
    format = in->format;
    inSwap = in->bSwap;
    sampleBytes = SegySampleBytes(in->format);

    // The output lays its traces at the input's offsets. When the input is
    // big-endian like it, the output holds most of the input's trace bytes
    // as they are: they are copied file to file on a thread of the output's
    // own while the first pass reads. Otherwise the first pass converts each
    // trace while it holds it, and a thread of the output's own writes it.
    // Either way the second pass writes only what differs. Where the output
    // cannot be made this early, the second pass makes it (and says why it
    // cannot).
    if (writing && in->fileSize > in->dataOffset) {
        tmp.emplace(finalPath, options.durable);
        const bool ahead =
            tmp->Created() && out->OpenDescriptor(tmp->Descriptor()) &&
            (inSwap == out->bSwap
                 ? out->stream.CopyAhead(in->stream, in->dataOffset, static_cast<size_t>(in->fileSize - in->dataOffset))
                 : (writeAhead = out->stream.StartWriteAhead(in->dataOffset)));
        if (!ahead) {
            out = std::make_unique<CSegyFileOut>();
            tmp.reset();
        }
    }
    return true;
}

// The peak of every trace, walking the traces by their own sample counts,
// and whether each trace's words all come back unchanged from the plain
// path's round trip (then a kept trace is copied as it is).
bool CleaningRun::FileJob::ReadPeaks() {
    peaks->Clear();
    read = 0;
    consumed = in->dataOffset;
    StoredTrace from;
    while (!in->bEOF) {
        const unsigned char* raw = in->ReadStored(*trace, writeAhead ? &from : nullptr);
        if (raw == nullptr) break;
        const uint32_t count = in->traceSamples;
        segy::StoredFigures figures;
        if (!in->TouchStored([&] { figures = segy::StoredScan(format, raw, count, inSwap); })) break;
        if (writeAhead && !out->AheadStored(*trace->header, from, *in, raw)) break;
        if (read == 0) firstScalar = trace->header->CoordinateScalar;
        peaks->Append(figures.peak, figures.verbatim);
        consumed += in->TraceHeaderBytes() + sampleBytes * count;
        ++read;
        if (read % kProgressInterval == 0) {
            ui.SetStatusText(path + " : reading  trace " + std::to_string(read));
            ui.Progress({1, consumed - in->dataOffset, in->fileSize - in->dataOffset});
            if (!Pump()) return false;
        }
    }
    return true;
}

bool CleaningRun::FileJob::FirstPass() {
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
    if (!in->extendedText.empty()) {
        const size_t blocks = in->extendedText.size() / segy::kTextBlockBytes;
        Note(FileNoteKind::ExtendedText, NoteSeverity::Note,
             std::to_string(blocks) + " extended text block" + (blocks == 1 ? "" : "s") + " copied");
    }
    return Unchanged(CleaningStage::FirstPassRead);
}

bool CleaningRun::FileJob::MedianAndChart() {
    in->Rewind();
    // The median is the element at n / 2 of the sorted peaks (the upper middle
    // one for an even count, no averaging), selected where the peaks are held.
    median = MedianPeak(*peaks);
    threshold = median * options.thresholdFactor;
    // With more than half the traces dead the median peak is 0, and so would
    // be the threshold: every live trace would go. Zero nothing instead.
    deadMajority = median == 0.0;
    if (deadMajority) {
        Note(FileNoteKind::DeadMajority, NoteSeverity::Warning,
             "the median peak is 0 (more than half the traces are all zero): no trace was zeroed");
    }

    ui.ReplaceChartPoints(peaks);
    ui.SetChartThreshold(deadMajority ? std::numeric_limits<double>::quiet_NaN() : threshold);
    ui.SetStatusText("");
    chart->Resume();
    ui.RefreshChart();
    return Pump();
}

// Zero the spikes, repair the navigation, write. A dry run does all of it
// but the writing.
bool CleaningRun::FileJob::SecondPass() {
    if (writing) {
        if (!tmp) {
            tmp.emplace(finalPath, options.durable);
            if (!tmp->Created())
                return Fail(FailureKind::OutputError, "output " + finalPath + " cannot be created: " + tmp->Error());
            if (!out->OpenDescriptor(tmp->Descriptor()))
                return Fail(FailureKind::OutputError, "output " + finalPath + " " + out->LastError());
        }
        out->tapeHeader = in->tapeHeader; // borrowed: the input keeps ownership
        out->extendedText = in->extendedText;
        out->preTraceBytes = in->preTraceBytes;
        out->binaryLayout = in->binaryLayout; // the output keeps the input's revision
        out->traceExtensions = in->traceExtensions;
        // A revision 2 trace count (bytes 3513-3520), when given, states the
        // traces written: not a last trace that the file cuts short.
        SegyBinaryHeaderType& bin = in->tapeHeader->BinaryHeader;
        // In a revision 0 or 1 file those bytes are unassigned: as stored.
        if (in->binaryLayout != segy::BinaryLayout::Rev1 && trailing > 0 && bin.TraceCount != 0) {
            bin.TraceCount = static_cast<uint64_t>(read);
        }
    }
    std::vector<unsigned char> extensions; // a trace's additional headers in the output's byte order

    int64_t done = 0; // trace bytes of this pass
    bool scalarWarned = false;
    StoredTrace from;
    while (!in->bEOF) {
        const unsigned char* raw = in->ReadStored(*trace, &from);
        if (raw == nullptr) break;
        const uint32_t count = in->traceSamples;
        // The figures of the first pass; a trace that it did not see (the
        // file has grown) is looked at now.
        segy::StoredFigures figures;
        if (static_cast<size_t>(written) < peaks->size()) {
            figures = {(*peaks)[static_cast<size_t>(written)], peaks->Verbatim(static_cast<size_t>(written))};
        } else if (!in->TouchStored([&] { figures = segy::StoredScan(format, raw, count, inSwap); })) {
            break;
        }
        // Strictly greater: a peak equal to the threshold stays, and an
        // unordered comparison (NaN) leaves the trace as it is.
        const double peak = figures.peak;
        const bool zero = !deadMajority && peak > threshold;
        if (zero) {
            ++zeroed;
            const SegyHeaderType& h = *trace->header; // as stored, before the navigation repair
            zeroedTraces.push_back({written + 1, h.TraceSequenceLine, h.FieldRecord, h.SourceX, h.SourceY,
                                    h.CoordinateScalar, h.Year, h.DayOfYear, h.Hour, h.Minute, h.Second, peak});
            if (in->traceExtensions > 0) {
                zeroedTraces.back().hasExtension1 = true;
                zeroedTraces.back().sourceXExt1 = in->extension1.SourceX;
                zeroedTraces.back().sourceYExt1 = in->extension1.SourceY;
            }
        }
        done += in->TraceHeaderBytes() + sampleBytes * count;
        const bool navigationFix = ui.NavigationFixWanted();
        if (navigationFix) {
            if (firstScalar < 0 && !scalarWarned) {
                // A negative scalar already divides; negating it makes it multiply.
                Note(FileNoteKind::NavigationScalar, NoteSeverity::Warning,
                     "the navigation repair was applied, but the first trace's coordinate scalar is already " +
                         std::to_string(firstScalar) + " (a divisor); the repair makes it a multiplier");
                scalarWarned = true;
            }
            FixParasoundNavigation(*trace->header);
        }
        // The samples written are what the plain path (decode to doubles,
        // zero or keep, encode) writes: zeros; the input bytes themselves,
        // copied file to file, when every word comes back unchanged and the
        // byte orders agree; else the input converted block by block.
        if (writing) {
            const unsigned char* ext = out->ExtensionsOf(*in, extensions);
            if (zero) {
                if (unsigned char* dst = out->ReserveStored(*trace->header, count, ext)) {
                    std::memset(dst, 0, size_t{count} * static_cast<size_t>(sampleBytes));
                }
            } else if (figures.verbatim && inSwap == out->bSwap) {
                out->CopyStored(*trace->header, count, from, in->stream);
            } else if (inSwap != out->bSwap && out->PassStored(*trace->header, count, from, navigationFix, ext)) {
                // the first pass converted it, and the write-ahead put it in place
            } else if (unsigned char* dst = out->ReserveStored(*trace->header, count, ext)) {
                if (!in->TouchStored([&] { segy::EncodeStored(format, raw, count, inSwap, out->bSwap, dst); })) {
                    break;
                }
            }
            if (out->bWriteError) break;
        }
        ++written;
        if (written % kProgressInterval == 0) {
            ui.SetStatusText(outputName + " :  writing trace " + std::to_string(written));
            ui.Progress({2, done, in->fileSize - in->dataOffset});
            if (!Pump()) return false;
        }
    }
    readError = in->bReadError;
    readWhy = in->LastError();
    // A revision 2 data trailer follows the last trace as stored.
    if (writing && !readError && in->trailerBytes > 0) {
        out->CopyTrailer(in->stream, in->dataEnd, in->trailerBytes);
    }
    countRepairs = in->repairedSampleCounts;
    intervalRepairs = in->repairedSampleIntervals;
    // The copies from the input are made as the output is written out, so
    // the input is looked at again only after that.
    out->Close();
    return true;
}

// The output under its final name when everything held, and the summary.
bool CleaningRun::FileJob::Finish() {
    // A change of the input explains any error that came of it (a file cut
    // short under a mapped window ends the reading, or the output's copies
    // from it, with an I/O error).
    ui.StageReached(CleaningStage::SecondPassWritten);
    if (const std::string why = ChangeNow(); !why.empty()) return Fail(FailureKind::Changed, why);
    if (readError) return Fail(FailureKind::ReadError, readWhy);
    if (out->bWriteError) {
        // The output's copies of the input's bytes read the input too.
        if (out->stream.SourceFailed()) return Fail(FailureKind::ReadError, "read error: " + out->stream.Error());
        return Fail(FailureKind::OutputError, "output " + finalPath + " " + out->LastError());
    }
    if (written != read) {
        return Fail(FailureKind::Changed, "the file changed while it was cleaned (" + std::to_string(read) +
                                              " traces, then " + std::to_string(written) + ")");
    }
    if (writing) {
        // Stored first, then compared with the stamp one last time: nothing
        // takes the final name that the input no longer backs.
        std::string changed;
        const bool named = tmp->Commit(TemporaryOutput::Naming::MayReplace, [&] {
            ui.StageReached(CleaningStage::Storing);
            changed = ChangeNow();
            return changed.empty();
        });
        if (!changed.empty()) return Fail(FailureKind::Changed, changed);
        if (!named) return Fail(FailureKind::OutputError, "output " + finalPath + " " + tmp->Error());
    }
    in->Close();
    run.foldersLookedAt.insert(TemporaryOutput::FolderOf(finalPath));
    run.writtenOutputs[finalPath] = path; // a dry run reports as the real run would

    if (countRepairs > 0 || intervalRepairs > 0) {
        auto many = [](int64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
        std::string text = "trace headers repaired:";
        if (countRepairs > 0) text.append(" ").append(many(countRepairs, "sample count"));
        if (countRepairs > 0 && intervalRepairs > 0) text.append(",");
        if (intervalRepairs > 0) text.append(" ").append(many(intervalRepairs, "sample interval"));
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
        Note(FileNoteKind::ManyZeroed, NoteSeverity::Warning,
             std::to_string(zeroed) + " of " + std::to_string(read) + " traces zeroed (" + shown +
                 " %): amplitude that varies along the line (a gather, a gain change) can put real signal over "
                 "the threshold; the chart shows where");
    }
    // The status text that stays after the file says that nothing was zeroed.
    for (const FileNote& n : notes) {
        if (n.kind == FileNoteKind::DeadMajority) ui.SetStatusText(path + " : " + n.text);
    }

    CleanedFileSummary summary;
    summary.input = path;
    summary.outputName = finalPath;
    summary.tracesRead = read;
    summary.tracesZeroed = zeroed;
    summary.medianPeak = median;
    summary.threshold = threshold;
    summary.dryRun = !writing;
    summary.trailingBytes = trailing;
    summary.outputBytes = consumed + in->trailerBytes;
    summary.notes = std::move(notes);
    summary.zeroedTraces = std::move(zeroedTraces);
    // Marked by the rule the second pass zeroed by; with a dead majority
    // nothing was cut, and there is no threshold to draw.
    summary.chart = MakePeakSeries(*peaks, deadMajority ? std::numeric_limits<double>::quiet_NaN() : threshold);
    ui.FileCleaned(summary);
    return true;
}

} // namespace sondrel
