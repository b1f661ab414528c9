// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning run: for each chosen SEG-Y file, the per-trace peaks, their
// median, and a big-endian copy "<stem>_cln.sgy" in which every trace whose
// peak exceeds factor x median is zeroed (and, when wanted, the Parasound
// navigation repaired). Knows no window toolkit: it reaches its front end only
// through CleaningFrontEnd.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/CleaningFrontEnd.h"

namespace sondrel {

struct CleaningOptions {
    double thresholdFactor = 100.0; // a trace is zeroed when peak > factor x median
    std::string outputDirectory;    // empty: the process's current directory
    // Each output in its input's own folder instead ("survey/line01/data.sgy"
    // -> "survey/line01/data_cln.sgy"); outputDirectory is then not used.
    bool besideInput = false;
    // A file whose output an earlier file of the same run already wrote is
    // refused (batch work: two line01/data.sgy and line02/data.sgy must not
    // silently become one output). Otherwise the later output replaces the
    // earlier one, with a warning.
    bool refuseRepeatedOutput = false;
    // Reads, computes and reports everything, but writes no output.
    bool dryRun = false;
    // An output is synced before it takes its name, and its folder after.
    // Off only for scratch work: a crash can then lose an output that was
    // reported as cleaned.
    bool durable = true;
    // Hidden ".sondrel-*" files that an earlier run left in an output folder
    // are named in a note on the first file cleaned into that folder.
    bool noteLeftovers = true;
};

class CleaningRun {
public:
    explicit CleaningRun(CleaningFrontEnd& frontEnd, CleaningOptions options = {});

    // The Open button: dialog, file list, then every chosen file in turn.
    // Returns false if the dialog was cancelled.
    bool Run();

    // Cleans one file (the per-file steps). Returns true when the output was
    // written completely; false when the file was skipped or failed (the
    // reason has been reported through the front end) or the run was stopped.
    bool CleanFile(const std::string& path);

    // Output name for an input path: last path component without its
    // extension, followed by "_cln.sgy" ("/data/line07.sgy" -> "line07_cln.sgy").
    static std::string OutputName(const std::string& path);
    // Where the output of `path` goes: OutputName in the options' output
    // folder, or in the input's own folder when the options say beside it.
    // Everything that names an output (the clash checks, the batch's
    // grouping, resuming, the leftover notes) asks here.
    static std::string FinalPath(const CleaningOptions& options, const std::string& path);
    // For every input of a run, before anything is written: why its output
    // must not be written (keyed by the input's path as given). An output
    // that would replace an input of the same run, directly or through a
    // symbolic or hard link (the same device and inode), and an output path
    // that exists and is not a regular file.
    static std::map<std::string, std::string> OutputClashes(const std::vector<std::string>& inputs,
                                                            const CleaningOptions& options);
    // The clashes this run refuses (OutputClashes of the whole batch).
    void RefuseOutputs(std::map<std::string, std::string> clashes) { refused = std::move(clashes); }

    // Takes the output of `path` as this run's, though this run did not
    // write it (a batch resumed past a file whose output already exists): a
    // later input with the same output is refused, not written over it.
    void ClaimOutput(const std::string& path);

    bool Stopped() const { return stopped; }

    // The path of the file being processed (the window's segyName).
    const std::string& SegyName() const { return segyName; }

private:
    // One file's work, step by step (CleaningRun.cpp).
    class FileJob;

    CleaningFrontEnd& ui;
    CleaningOptions options;
    std::string segyName;
    bool stopped = false;
    // Outputs written in this run (final path -> the input it came from).
    std::map<std::string, std::string> writtenOutputs;
    // Inputs whose outputs are refused (input -> why).
    std::map<std::string, std::string> refused;
    // Output folders already looked at for leftovers of earlier runs.
    std::set<std::string> foldersLookedAt;
};

} // namespace sondrel
