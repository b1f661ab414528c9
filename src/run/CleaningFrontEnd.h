// The window operations the cleaning run needs, and nothing more. The Qt
// window, the command-line cleaner and the tests each implement them, so all
// three drive the same run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    // Everything worth telling the user, in the order it was found.
    std::vector<FileNote> notes;
    // The traces zeroed, in file order.
    std::vector<ZeroedTrace> zeroedTraces;
};

// Why a file was not cleaned: refused as it is (not SEG-Y, no traces, an
// unsupported format, an output name taken in this run), or an error while
// it was worked on (output not created or not written, a read error).
enum class FailureKind { Skipped, Failed };

inline const char* FailureWord(FailureKind kind) { return kind == FailureKind::Skipped ? "skipped" : "failed"; }

// How far the run is in a file, at each pump point.
struct FileProgress {
    int pass = 1;           // 1: finding the peaks, 2: writing
    int64_t bytesDone = 0;  // of this pass, from the first trace on
    int64_t bytesTotal = 0; // the file's trace bytes
};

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
    // Clears the series and adds one point per value: X = index, Y = value.
    virtual void ReplaceChartPoints(const std::vector<double>& values) = 0;
    // Repaints the chart now.
    virtual void RefreshChart() = 0;
    // Whether the navigation fix is wanted now (read once per trace written).
    virtual bool NavigationFixWanted() = 0;

    // A file could not be cleaned; `reason` is short and lower case, e.g.
    // "not a SEG-Y file", and its kind says whether it was refused or failed.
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
    // Asked after every pump point: true ends the run there (the window is
    // closing). The file in work is abandoned without leaving an output.
    virtual bool StopRequested() { return false; }
};

} // namespace sondrel
