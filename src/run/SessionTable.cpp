// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/SessionTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "run/QcReport.h"
#include "run/TemporaryOutput.h"

namespace sondrel {

// The factor prints with up to ten significant digits and no trailing zeros. For example, factor
// 100 with runningMedian 0 and the navigation fix on gives "factor 100 x whole-file median,
// navigation fix". Factor 2.5 with a running median of 51 traces on a dry run gives "factor 2.5 x
// running median of 51 traces, no navigation fix, dry run".
std::string SettingsText(const CleaningOptions& o) {
    char factor[32];
    std::snprintf(factor, sizeof factor, "%.10g", o.thresholdFactor);
    std::string text = std::string("factor ") + factor + " x ";
    text += o.runningMedian == 0 ? std::string("whole-file median")
                                 : "running median of " + std::to_string(o.runningMedian) + " traces";
    text += o.navigationFix ? ", navigation fix" : ", no navigation fix";
    if (o.dryRun) text += ", dry run";
    return text;
}

SessionRow SessionRowOf(const FileResult& r, const CleaningOptions& options) {
    SessionRow row;
    row.input = r.input;
    // This is a copy, so the running median the file itself was cleaned with can replace the
    // requested one in the settings text without touching the caller's options.
    CleaningOptions used = options;
    switch (r.status) {
    case FileStatus::Cleaned:
    case FileStatus::Skipped: {
        const CleanedFileSummary& s = r.summary;
        // When the summary names no output, the result's planned output stands in.
        row.output = s.outputName.empty() ? r.output : s.outputName;
        // Skipped wins over dry run; a dry run that was not skipped says "dry run" instead of
        // "cleaned".
        row.status = r.status == FileStatus::Skipped ? "skipped" : s.dryRun ? "dry run" : "cleaned";
        row.hasFigures = true;
        row.traces = s.tracesRead;
        row.zeroed = s.tracesZeroed;
        row.median = s.medianPeak;
        row.threshold = s.threshold;
        used.runningMedian = s.runningMedian;
        row.warnings = QcReport::Warnings(s);
        break;
    }
    case FileStatus::Failed:
    // Failed and stopped rows keep hasFigures false, so their number cells come out empty. Their
    // settings are the options as passed in.
    case FileStatus::Stopped: row.status = std::string(kFailedWord) + ": " + r.reason; break;
    }
    row.settings = SettingsText(used);
    return row;
}

double ZeroedShare(const SessionRow& row) {
    // A row with no traces gives 0 rather than dividing by zero; 3 zeroed of 1200 gives 0.0025.
    return row.traces > 0 ? static_cast<double>(row.zeroed) / static_cast<double>(row.traces) : 0.0;
}

std::array<std::string, kSessionColumns.size()> SessionCells(const SessionRow& row) {
    // Cells follow kSessionColumns order. Without figures, the five number cells are left empty
    // rather than showing zeros.
    const bool n = row.hasFigures;
    return {row.input,
            row.output,
            row.status,
            n ? std::to_string(row.traces) : "",
            n ? std::to_string(row.zeroed) : "",
            n ? QcReport::Number(ZeroedShare(row)) : "",
            n ? QcReport::Number(row.median) : "",
            n ? QcReport::Number(row.threshold) : "",
            row.settings,
            row.warnings};
}

std::string SessionCsv(std::span<const SessionRow> rows) {
    std::string csv;
    for (std::size_t c = 0; c < kSessionColumns.size(); ++c) {
        if (c > 0) csv += ',';
        csv += kSessionColumns[c];
    }
    // Every line ends in CRLF, the last one included. The header names go out unquoted because
    // they are fixed words with no comma or quote.
    csv += "\r\n";
    for (const SessionRow& row : rows) {
        const auto cells = SessionCells(row);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) csv += ',';
            csv += QcReport::Field(cells[c]);
        }
        csv += "\r\n";
    }
    return csv;
}

// Creating, writing the whole text and committing happen in that order. Each failure returns with
// `error` starting "summary <path>". On any early return, tmp's destructor takes the unfinished
// file away.
bool WriteSessionCsv(const PlannedPath& to, std::span<const SessionRow> rows, bool durable, std::string& error) {
    TemporaryOutput tmp(to.path, durable);
    if (!tmp.Created()) {
        error = "summary " + to.path + " cannot be created: " + tmp.Error();
        return false;
    }
    if (!tmp.Write(SessionCsv(rows))) {
        // A write that returns 0 bytes leaves errno unset, so EIO is used rather than reporting no
        // error.
        error = "summary " + to.path + " cannot be written: " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    // The file may replace an existing one only when the plan allows. Otherwise, a file that
    // appeared under the name since planning makes the commit fail.
    if (!tmp.Commit(to.MayReplace() ? TemporaryOutput::Naming::MayReplace : TemporaryOutput::Naming::MustBeFree)) {
        error = "summary " + to.path + " " + tmp.Error();
        return false;
    }
    return true;
}

} // namespace sondrel
