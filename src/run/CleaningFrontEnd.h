// SPDX-License-Identifier: GPL-3.0-or-later
// The window operations the cleaning run needs, and nothing more. The Qt
// window, the command-line cleaner and the tests each implement them, so all
// three drive the same run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "run/PeakSeries.h"
#include "run/PeakStore.h"

namespace sondrel {

// What the run decided or repaired on a file that it cleaned. Front ends
// show each one (a warning or a note on standard error, a marked list entry)
// and tell them apart by kind, never by their text.
enum class FileNoteKind {
    TrailingBytes,    // the file ends inside a trace; those bytes are not in the output
    ExtendedText,     // extended text blocks copied into the output
    ConstantFraming,  // the traces were framed by one sample count, not by their own headers
    HeaderRepairs,    // trace header sample counts or intervals repaired
    DeadMajority,     // the median peak is 0: no trace was zeroed
    NavigationScalar, // navigation repair on a negative coordinate scalar
    OutputReplaced,   // the output of an earlier file of the same run was replaced
    Leftovers,        // hidden temporary files of an earlier, killed run in the output folder
    Unfinished,       // an existing output that was not this input's finished output: cleaned again
    ManyZeroed,       // more than 5 % of the traces zeroed: the threshold may have cut real signal
};

enum class NoteSeverity { Note, Warning };

struct FileNote {
    FileNoteKind kind;
    NoteSeverity severity;
    std::string text; // lower case, no file name: "3 extended text blocks copied"
};

// One zeroed trace, for the QC report: where it is and what its header says
// (host order, as stored: before any navigation repair), and why it went.
struct ZeroedTrace {
    long position = 0;                                           // 1-based position in the file
    int32_t traceSequenceLine = 0;                               // bytes 1-4
    int32_t fieldRecord = 0;                                     // bytes 9-12
    int32_t sourceX = 0;                                         // bytes 73-76
    int32_t sourceY = 0;                                         // bytes 77-80
    int16_t coordinateScalar = 0;                                // bytes 71-72
    int16_t year = 0, day = 0, hour = 0, minute = 0, second = 0; // bytes 157-166
    double peak = 0.0;
    // Trace Header Extension 1 bytes 97-104 and 105-112 (revision 2), the
    // source coordinates as doubles, not scaled; set when the file has one.
    bool hasExtension1 = false;
    double sourceXExt1 = 0.0;
    double sourceYExt1 = 0.0;
};

struct CleanedFileSummary {
    std::string input;      // the path as chosen
    std::string outputName; // the output's path as written (name only by default)
    long tracesRead = 0;
    long tracesZeroed = 0;
    double medianPeak = 0.0;
    double threshold = 0.0; // factor x median; a trace above it is zeroed (none when the median is 0)
    bool dryRun = false;    // nothing was written: outputName is where the output would go
    // Bytes after the last whole trace: the file ends inside a trace (cut
    // short, or its header claims more samples than are left). They are not
    // in the output; a front end should say so.
    long long trailingBytes = 0;
    // Bytes the output holds (or would hold, in a dry run): the file header,
    // any extended text blocks and every whole trace.
    long long outputBytes = 0;
    // Everything worth telling the user, in the order it was found.
    std::vector<FileNote> notes;
    // The traces zeroed, in file order.
    std::vector<ZeroedTrace> zeroedTraces;
    // The file's chart: its peaks cut down, each zeroed trace and the
    // threshold (NaN when nothing was cut).
    PeakSeries chart;
};

// Why a file was not cleaned. Every such file is "failed" (the batch's exit
// status is then 1); the kind says what kind of reason the text gives, so
// that front ends never parse it.
enum class FailureKind {
    NotCleanable, // the file as it is: not SEG-Y, an unsupported format, no traces
    NameClash,    // its output would replace an input of the run, or the output path is taken
    ReadError,    // reading the input failed
    Changed,      // the input changed while it was read
    OutputError,  // the output could not be created, written or stored
};

// The one word for a file that was not cleaned, in every front end.
inline constexpr const char* kFailedWord = "failed";

// How far the run is in a file, at each pump point.
struct FileProgress {
    int pass = 1;           // 1: finding the peaks, 2: writing
    int64_t bytesDone = 0;  // of this pass, from the first trace on
    int64_t bytesTotal = 0; // the file's trace bytes
};

// The points of a file's work after which its input is compared with the
// stamp taken when it was opened: opened and checked, the first pass read,
// the second pass written, the output stored and about to take its name.
enum class CleaningStage { Opened, FirstPassRead, SecondPassWritten, Storing };

class CleaningFrontEnd {
public:
    virtual ~CleaningFrontEnd() = default;

    // Shows the Open-file dialog modally. Returns true (OK) with the chosen
    // full paths in the dialog's order, false when the user cancels.
    virtual bool ShowOpenDialog(std::vector<std::string>& paths) = 0;
    // Appends one line to the file list.
    virtual void AddFile(const std::string& path) = 0;
    // Replaces the status text.
    virtual void SetStatusText(const std::string& text) = 0;
    // Handles pending window events (the run's pump points).
    virtual void ProcessEvents() = 0;
    // Chart repainting off / on.
    virtual void SuspendChart() = 0;
    virtual void ResumeChart() = 0;
    // Clears the series and adds one point per peak: X = trace index, Y =
    // peak. The store is the run's own, shared rather than copied (a line of
    // millions of traces): the run changes it no more, so a front end may
    // hold it until the threshold comes.
    virtual void ReplaceChartPoints(std::shared_ptr<const PeakStore> peaks) = 0;
    // Repaints the chart now.
    virtual void RefreshChart() = 0;
    // Whether the navigation fix is wanted now (read once per trace written).
    virtual bool NavigationFixWanted() = 0;

    // A file could not be cleaned; `reason` is short and lower case, e.g.
    // "not a SEG-Y file", and its kind says what kind of reason it is.
    // The run has already put both in the status text; this lets the front
    // end mark the file (list entry, stderr, exit code).
    virtual void FileFailed(const std::string& path, FailureKind kind, const std::string& reason) {
        (void)path;
        (void)kind;
        (void)reason;
    }
    // Where the peaks are cut: factor x median, drawn across the chart after
    // its points are replaced. NaN: no trace is zeroed (no line).
    virtual void SetChartThreshold(double threshold) { (void)threshold; }
    // Progress of the file in work, at every pump point.
    virtual void Progress(const FileProgress& progress) { (void)progress; }
    // A file was cleaned and its output is complete under its final name.
    virtual void FileCleaned(const CleanedFileSummary& summary) { (void)summary; }
    // Each stage of a file, just before the input is compared with its stamp
    // there.
    virtual void StageReached(CleaningStage stage) { (void)stage; }
    // Asked after every pump point: true ends the run there (the window is
    // closing). The file in work is abandoned without leaving an output.
    virtual bool StopRequested() { return false; }
};

} // namespace sondrel
