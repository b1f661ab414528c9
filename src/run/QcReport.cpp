// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/QcReport.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sondrel {

// tmp is built from report.path directly, since members initialise in declaration order. On any
// failure, file stays null, so Ok is false, Add writes nothing and Commit returns false.
QcReport::QcReport(const PlannedPath& report, bool durable)
    : finalPath(report.path), mayReplace(report.MayReplace()), tmp(report.path, durable) {
    const std::string& path = finalPath;
    if (!tmp.Created()) {
        error = "report " + path + " cannot be created: " + tmp.Error();
        return;
    }
    // Written through a copy of the temporary's descriptor, which fclose
    // closes; the temporary keeps its own (and the lock on it).
    const int copy = ::fcntl(tmp.Descriptor(), F_DUPFD_CLOEXEC, 0);
    file = copy < 0 ? nullptr : ::fdopen(copy, "wb");
    if (file == nullptr) {
        // errno is saved before close, which could change it.
        const int err = errno;
        if (copy >= 0) ::close(copy);
        error = "report " + path + " cannot be created: " + std::strerror(err);
        return;
    }
    // The header has 18 columns, one for each field Add prints per row.
    std::fputs("file,trace,trace_sequence_line,field_record,source_x,source_y,coordinate_scalar,"
               "year,day,hour,minute,second,peak,median,threshold,source_x_ext1,source_y_ext1,warnings\r\n",
               file);
}

QcReport::~QcReport() {
    if (file != nullptr) std::fclose(file);
}

// Only text holding a comma, double quote, CR or LF is quoted, with inner quotes doubled: a"b,c
// becomes "a""b,c".
std::string QcReport::Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

std::string QcReport::Number(double v) {
    // NaN is always written as "nan" whatever its sign, where %g might print "-nan".
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string QcReport::Warnings(const CleanedFileSummary& s) {
    std::string all;
    for (const FileNote& n : s.notes) {
        if (n.severity != NoteSeverity::Warning) continue;
        // For example, warnings A and B give "A | B"; a file with none gives an empty field.
        if (!all.empty()) all += " | ";
        all += n.text;
    }
    return all;
}

void QcReport::Add(const std::string& input, const CleanedFileSummary& s) {
    if (file == nullptr) return;
    const std::string name = Field(input);
    const std::string warnings = Field(Warnings(s));
    // A file without zeroed traces adds no row, even when it has warnings.
    for (const ZeroedTrace& z : s.zeroedTraces) {
        // Empty fields for a file without Trace Header Extension 1.
        const std::string x = z.hasExtension1 ? Number(z.sourceXExt1) : "";
        const std::string y = z.hasExtension1 ? Number(z.sourceYExt1) : "";
        // Integer samples' figures as the integers they are (a double holds
        // a 64-bit one only to 2^53).
        const std::string peak = z.exact ? std::to_string(z.exactPeak) : Number(z.peak);
        const std::string median = z.exact ? std::to_string(z.exactMedian) : Number(z.median);
        std::fprintf(file, "%s,%ld,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s,%s,%s,%s,%s,%s\r\n", name.c_str(), z.position,
                     z.traceSequenceLine, z.fieldRecord, z.sourceX, z.sourceY, z.coordinateScalar, z.year, z.day,
                     z.hour, z.minute, z.second, peak.c_str(), median.c_str(), Number(z.threshold).c_str(), x.c_str(),
                     y.c_str(), warnings.c_str());
    }
}

bool QcReport::Commit() {
    if (file == nullptr) return false;
    // The error flag is sticky, so this catches a failure in any earlier row. fclose then flushes
    // what is still buffered.
    const bool written = std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    // Cleared before the checks, so neither the destructor nor a second Commit closes the stream
    // again.
    file = nullptr;
    if (!written || !closed) {
        error = "report " + finalPath + " cannot be written: " + std::string(std::strerror(errno));
        return false;
    }
    // The file takes its name only after its bytes are fully written out.
    if (!tmp.Commit(mayReplace ? TemporaryOutput::Naming::MayReplace : TemporaryOutput::Naming::MustBeFree)) {
        error = "report " + finalPath + " " + tmp.Error();
        return false;
    }
    return true;
}

} // namespace sondrel
