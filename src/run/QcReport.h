// SPDX-License-Identifier: GPL-3.0-or-later
// The QC report of a batch: one CSV row (RFC 4180, UTF-8, CRLF line ends)
// per zeroed trace of every file, in input order, so a processing report can
// account for every trace that was silenced. The last column holds the
// file's warnings (the same on each of its rows, so that a row taken alone
// still says that its file needs a look); a column rather than rows of
// another kind or a second file, so that any CSV reader takes the report as
// one plain table. Made as a temporary file in its own folder, it appears
// under its name only when complete and stored.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "run/FileResult.h"
#include "run/RunPlan.h"
#include "run/TemporaryOutput.h"

namespace sondrel {

class QcReport {
public:
    // Creates the temporary file and writes the header row; Error() says
    // why when that fails. `durable`: synced before it takes its name,
    // which it takes as the plan says (replacing only what was planned).
    explicit QcReport(const PlannedPath& report, bool durable = true);
    ~QcReport();
    QcReport(const QcReport&) = delete;
    QcReport& operator=(const QcReport&) = delete;

    bool Ok() const { return file != nullptr && error.empty(); }
    const std::string& Error() const { return error; }

    // The rows of one cleaned file; `input` is the path as given.
    void Add(const std::string& input, const CleanedFileSummary& summary);
    // Writes out, stores and names the report.
    bool Commit();

    // One field quoted when it holds a comma, a double quote or a line end.
    static std::string Field(const std::string& text);
    // A double with enough digits to read back the same value.
    static std::string Number(double v);
    // The warnings of a file, in the order found, joined by " | ".
    static std::string Warnings(const CleanedFileSummary& summary);

private:
    std::string finalPath;
    bool mayReplace;
    TemporaryOutput tmp;
    std::FILE* file = nullptr;
    std::string error;
};

} // namespace sondrel
