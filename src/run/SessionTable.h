// SPDX-License-Identifier: GPL-3.0-or-later
// The session table: one row per file of a run, what a processing log keeps
// of it (the input, its output, how many traces and what share of them were
// zeroed, the median and the threshold, the settings it was cleaned with,
// its warnings). The window shows it and saves it; sondrel-clean --summary
// writes the same rows for a batch. One place makes the rows and their text,
// so both front ends say the same of a file.
//
// The CSV is RFC 4180 (UTF-8 as the paths are, CRLF line ends), a field
// quoted when it holds a comma, a double quote or a line end, as the QC
// report's are.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "run/CleaningOptions.h"
#include "run/FileResult.h"
#include "run/RunPlan.h"

namespace sondrel {

struct SessionRow {
    std::string input;
    // The output written (or, in a dry run, where it would go); empty when
    // the file failed and none was written.
    std::string output;
    // "cleaned", "skipped" (its finished output was there), "dry run", or
    // "failed: " and the reason.
    std::string status;
    bool hasFigures = false; // traces, zeroed, median and threshold are known
    long traces = 0;
    long zeroed = 0;
    double median = 0.0;    // the whole file's median peak
    double threshold = 0.0; // factor x that median (under a running median, each trace has its own)
    std::string settings;   // e.g. "factor 100 x whole-file median, navigation fix"
    std::string warnings;   // the file's warnings, in the order found, joined by " | "
};

// The columns, in order, as the CSV's header row names them.
inline constexpr std::array<const char*, 10> kSessionColumns = {"input", "output", "status",    "traces",   "zeroed",
                                                                "share", "median", "threshold", "settings", "warnings"};

// The row of a file's result, cleaned with `options` (the rule a running
// median was chosen by is the result's own).
SessionRow SessionRowOf(const FileResult& result, const CleaningOptions& options);

// The settings as a row says them.
std::string SettingsText(const CleaningOptions& options);

// The share of traces zeroed, a fraction of 1 (0 when there are none).
double ZeroedShare(const SessionRow& row);

// A row's fields as text, one per column: numbers read back to the same
// value, empty where a failed file has none.
std::array<std::string, kSessionColumns.size()> SessionCells(const SessionRow& row);

// The whole table: the header row, then one line per row.
std::string SessionCsv(std::span<const SessionRow> rows);

// Writes the table to `to` as a run's other files are written: a temporary
// file in its folder that takes the name, as the plan allows, only once it
// is complete (and synced when `durable`). False, with `error` set, when it
// cannot be.
bool WriteSessionCsv(const PlannedPath& to, std::span<const SessionRow> rows, bool durable, std::string& error);

} // namespace sondrel
