// SPDX-License-Identifier: GPL-3.0-or-later
// A run's plan, made once before anything is opened for writing: for every
// input, what it is on disk and every file the run makes for it (its
// output, its chart), the report, and the lists of inputs read. Names are
// compared by the identity of their folder (device, inode) and their name,
// never as strings, so that one file spelled two ways (relative, absolute,
// "./", "..", through a symbolic link to its folder, or a hard link) is one
// file. Every clash within the run is found here, once, for every front end.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sondrel {

// A name the run reads or writes, as the plan found it.
struct PlannedPath {
    std::string path;   // as shown: the folder as given, then the name
    std::string folder; // as given; "" for the current folder
    std::string name;   // the last component
    // The folder on disk; unknown when it cannot be looked at (then the
    // lexically normal absolute path stands for it).
    bool folderKnown = false;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    // What stood under the name when the plan was made (not following a
    // symbolic link), and the file it leads to (following one).
    enum class Found { Nothing, RegularFile, Other };
    Found found = Found::Nothing;
    bool identityKnown = false;
    dev_t device = 0;
    ino_t inode = 0;

    // The run replaces only a regular file that stood under the name when
    // it was planned; a name that was free is taken by a call that cannot
    // replace, so that a file that appears there meanwhile (or a name that
    // a case-folding folder takes as the same) is a clash, not a loss.
    bool MayReplace() const { return found == Found::RegularFile; }
};

// Whether two planned names are one file.
bool SameFile(const PlannedPath& a, const PlannedPath& b);

// The file `path` names, looked at now.
PlannedPath PlanPath(const std::string& path);
// The file `name` in `folder` ("" for the current folder).
PlannedPath PlanPath(const std::string& folder, const std::string& name);

struct PlannedFile {
    std::string input; // as given
    PlannedPath source;
    PlannedPath output;
    std::optional<PlannedPath> chart;   // when charts are drawn
    std::optional<PlannedPath> section; // the section before and after, beside the chart
    PlannedPath record;                 // what made the output, beside it (see Provenance)
    // Why none of the run's files may be made for this input (its output or
    // chart would take another file of the run, or a name that holds
    // something other than a regular file); empty when they may.
    std::string clash;
};

struct PlanRequest {
    std::vector<std::string> inputs;
    std::string outputFolder; // "" for the current folder
    bool besideInput = false; // each output in its input's folder instead
    std::optional<std::string> chartFolder;
    std::optional<std::string> report;
    std::vector<std::string> lists;     // files the inputs were read from
    std::optional<std::string> summary; // the session table of the run
};

struct RunPlan {
    std::vector<PlannedFile> files; // in the order given
    std::optional<PlannedPath> report;
    std::optional<PlannedPath> summary;
    std::vector<PlannedPath> lists;
    // The report, the summary or a list would be replaced by a file of the
    // run, the summary is the report, or the report's or summary's name
    // holds something other than a regular file: the run must
    // not start. Empty when it may.
    std::string usageClash;
    // Every folder the run writes into (outputs, charts, report), once each,
    // as given.
    std::vector<std::string> folders;
};

RunPlan MakePlan(const PlanRequest& request);

// The output's name for an input: the last component of its path without
// its extension, then "_cln.sgy" ("/data/line07.sgy" -> "line07_cln.sgy").
std::string OutputName(const std::string& input);
// The chart's name for an input: "/data/line07.sgy" -> "line07_peaks.png".
std::string ChartName(const std::string& input);
// The section picture's: "/data/line07.sgy" -> "line07_section.png".
std::string SectionName(const std::string& input);
// The name of an output's record: ".line07_cln.sgy.sondrel".
std::string RecordName(const std::string& outputName);
// Hidden temporary files that an earlier run, now gone, left in the folders
// the plan writes into (never removed: named to the user).
std::vector<std::string> LeftoversOfEarlierRuns(const RunPlan& plan);

} // namespace sondrel
