// The window operations the cleaning run needs, and nothing more. The Qt
// window, the command-line cleaner and the tests each implement them, so all
// three drive the same run.
#pragma once

#include <string>
#include <vector>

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

struct CleanedFileSummary {
    std::string input;      // the path as chosen
    std::string outputName; // the output's path as written (name only by default)
    long tracesRead = 0;
    long tracesZeroed = 0;
    double medianPeak = 0.0;
    // Bytes after the last whole trace: the file ends inside a trace (cut
    // short, or its header claims more samples than are left). They are not
    // in the output; a front end should say so.
    long long trailingBytes = 0;
    // Everything worth telling the user, in the order it was found.
    std::vector<FileNote> notes;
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
    // "not a SEG-Y file". The run has already put the message in the status
    // text; this lets the front end mark the file (list entry, stderr, exit code).
    virtual void FileFailed(const std::string& path, const std::string& reason) {
        (void)path;
        (void)reason;
    }
    // A file was cleaned and its output is complete under its final name.
    virtual void FileCleaned(const CleanedFileSummary& summary) { (void)summary; }
    // Asked after every pump point: true ends the run there (the window is
    // closing). The file in work is abandoned without leaving an output.
    virtual bool StopRequested() { return false; }
};
