// SPDX-License-Identifier: GPL-3.0-or-later
// What cleaning one file gives back: its summary when it was cleaned (or
// skipped as already cleaned), a typed failure otherwise. Front ends present
// these; they tell notes and failures apart by kind, never by their text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/PeakSeries.h"
#include "run/Provenance.h"

namespace sondrel {

// What the run decided or repaired on a file that it cleaned. Front ends
// show each one (a warning or a note on standard error, a marked list entry).
enum class FileNoteKind {
    TrailingBytes,    // the file ends inside a trace; those bytes are not in the output
    ExtendedText,     // extended text blocks copied into the output
    ConstantFraming,  // the traces were framed by one sample count, not by their own headers
    CountsDisagree,   // a count of the file's headers (trace count, trailer count, first trace offset) was wrong
    HeaderRepairs,    // trace header sample counts or intervals repaired
    DeadMajority,     // the median peak is 0: no trace was zeroed
    NavigationScalar, // navigation repair on a negative coordinate scalar
    Leftovers,        // hidden temporary files of an earlier, killed run in a folder the run writes into
    Unfinished,       // an existing output that was not this input's finished output: cleaned again
    ManyZeroed,       // more than 5 % of the traces zeroed: the threshold may have cut real signal
    NoRecord,         // the output's record could not be written: a resumed batch cleans it again
};

enum class NoteSeverity { Note, Warning };

struct FileNote {
    FileNoteKind kind;
    NoteSeverity severity;
    std::string text; // lower case, no file name: "3 extended text blocks copied"
    // A warning of many traces zeroed under the whole file's median suggests
    // a running median over this many traces (0: none). The text ends with
    // the command line's way to ask for it, from hintAt on: " (--running-
    // median=N)"; a window says it its own way.
    std::size_t suggestedWindow = 0;
    std::size_t hintAt = std::string::npos;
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
    // The median its threshold was taken from (the whole file's, or its own
    // window's under a running median) and the threshold it was over.
    double median = 0.0;
    double threshold = 0.0;
    // Trace Header Extension 1 bytes 97-104 and 105-112 (revision 2), the
    // source coordinates as doubles, not scaled; set when the file has one.
    bool hasExtension1 = false;
    double sourceXExt1 = 0.0;
    double sourceYExt1 = 0.0;
    // Integer samples: the peak and the median as the integers they are,
    // which the doubles above may only approach (64-bit samples).
    bool exact = false;
    uint64_t exactPeak = 0;
    uint64_t exactMedian = 0;
};

struct CleanedFileSummary {
    std::string input;      // the path as chosen
    std::string outputName; // the output's path as written (name only by default)
    long tracesRead = 0;
    long tracesZeroed = 0;
    // The whole file's median and factor x it; under the whole-file rule a
    // trace above it is zeroed (none when the median is 0). Under a running
    // median each zeroed trace carries its own (ZeroedTrace).
    double medianPeak = 0.0;
    double threshold = 0.0;
    // Integer samples under the whole file's median: that median exactly.
    std::optional<uint64_t> exactMedian;
    std::size_t runningMedian = 0; // the rule: 0 the whole file's median, else its window N
    bool dryRun = false;           // nothing was written: outputName is where the output would go
    // Bytes after the last whole trace: the file ends inside a trace (cut
    // short, or its header claims more samples than are left). They are not
    // in the output; a front end should say so.
    long long trailingBytes = 0;
    // Bytes the output holds (or would hold, in a dry run): the file header,
    // any extended text blocks and every whole trace.
    long long outputBytes = 0;
    // Bytes the run wrote into the output itself (writes and copies), and
    // bytes of it that are the input's blocks, cloned (shared on the file
    // system; the writes since made some of those blocks the output's own).
    // 0 in a dry run.
    long long bytesWritten = 0;
    long long bytesCloned = 0;
    // Everything worth telling the user, in the order it was found.
    std::vector<FileNote> notes;
    // The traces zeroed, in file order.
    std::vector<ZeroedTrace> zeroedTraces;
    // The file's chart: its peaks cut down, each zeroed trace and the
    // threshold (NaN when nothing was cut).
    PeakSeries chart;
    // What made the output, for its record (not in a dry run).
    std::optional<Provenance> provenance;
};

// Why a file was not cleaned. Every such file is "failed" (the batch's exit
// status is then 1); the kind says what kind of reason the text gives.
enum class FailureKind {
    NotCleanable, // the file as it is: not SEG-Y, an unsupported format, no traces
    NameClash,    // one of its outputs would replace an input or another file of the run, or its name is taken
    ReadError,    // reading the input failed
    Changed,      // the input changed while it was read
    OutputError,  // the output could not be created, written or stored
};

// The one word for a file that was not cleaned, in every front end.
inline constexpr const char* kFailedWord = "failed";

enum class FileStatus {
    Cleaned,
    Failed,
    Skipped, // its finished output was already there (a success)
    Stopped, // the run was asked to stop in the middle of it: nothing was left of it, nothing is reported
};

struct FileResult {
    std::string input;
    std::string output; // the output's path (cleaned, dry run, or the existing output of a skipped file)
    FileStatus status = FileStatus::Failed;
    CleanedFileSummary summary; // when cleaned or skipped
    FailureKind failureKind = FailureKind::NotCleanable;
    std::string reason; // when failed: short and lower case, e.g. "not a SEG-Y file"
};

} // namespace sondrel
