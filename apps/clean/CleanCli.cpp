// SPDX-License-Identifier: GPL-3.0-or-later
// sondrel-clean: the cleaning run for batch work on whole surveys.
//
//   sondrel-clean [--nav-fix | --no-nav-fix] [--factor F] [--running-median N] [-o DIR | --beside-input]
//                 [-j N] [--files-from FILE] [--shard K/N] [--skip-existing] [--dry-run] [--report CSV] [--plot DIR]
//                 [--summary CSV] [--json] [--no-sync] [--no-share] FILE...
//
// Same run and same bytes as the window. Exit status: 0 when every file was
// cleaned (or skipped as already cleaned), 1 when any file failed or the
// output could not be written, 2 for a usage error; stopped by a signal, the
// cleaner dies by it (128 + N to a shell).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "clean/ChartPlot.h"
#include "clean/HelpFormatter.h"
#include "clean/Shard.h"
#include "clean/SignalStop.h"
#include "clean/TerminalProgress.h"
#include "run/Cleaning.h"
#include "run/QcReport.h"

#ifndef SONDREL_VERSION
#define SONDREL_VERSION "0.0.0"
#endif

namespace sondrel {
namespace {

// Input paths, one per line; blank lines are passed over.
bool ReadFileList(const std::string& from, std::vector<std::string>& paths, std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (from != "-") {
        file.open(from);
        if (!file) {
            error = "--files-from " + from + " cannot be read";
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
    }
    return true;
}

nlohmann::json JsonOf(const FileResult& r) {
    using nlohmann::json;
    json j;
    j["input"] = r.input;
    switch (r.status) {
    case FileStatus::Cleaned: j["status"] = "cleaned"; break;
    case FileStatus::Failed:
    case FileStatus::Stopped: j["status"] = "failed"; break;
    case FileStatus::Skipped: j["status"] = "skipped"; break;
    }
    j["output"] = r.status == FileStatus::Failed ? json(nullptr) : json(r.output);
    json warnings = json::array(), notes = json::array();
    if (r.status == FileStatus::Cleaned || r.status == FileStatus::Skipped) {
        const CleanedFileSummary& s = r.summary;
        j["traces"] = s.tracesRead;
        j["zeroed"] = s.tracesZeroed;
        // Non-finite values go out as null (nlohmann writes NaN and infinity so).
        j["median"] = s.exactMedian ? json(*s.exactMedian) : json(s.medianPeak);
        j["threshold"] = s.threshold;
        // The rule: null for the whole file's median, else the window's N.
        j["running_median"] = s.runningMedian > 0 ? json(s.runningMedian) : json(nullptr);
        j["dry_run"] = s.dryRun;
        // What the output cost: bytes written into it, and bytes of it
        // cloned from the input (shared blocks); null when none was made.
        const bool made = r.status == FileStatus::Cleaned && !s.dryRun;
        j["bytes_written"] = made ? json(s.bytesWritten) : json(nullptr);
        j["bytes_cloned"] = made ? json(s.bytesCloned) : json(nullptr);
        for (const FileNote& n : s.notes) (n.severity == NoteSeverity::Warning ? warnings : notes).push_back(n.text);
    } else {
        j["traces"] = nullptr;
        j["zeroed"] = nullptr;
        j["median"] = nullptr;
        j["threshold"] = nullptr;
        j["running_median"] = nullptr;
        j["bytes_written"] = nullptr;
        j["bytes_cloned"] = nullptr;
    }
    j["warnings"] = warnings;
    j["notes"] = notes;
    j["reason"] = r.status == FileStatus::Failed ? json(r.reason) : json(nullptr);
    return j;
}

// A standard descriptor that was closed when the program started (2>&- in a
// cron line, a daemon's child) would go to the first file opened: the
// report or an output in the making, which would then take in what is
// printed. Each is held by /dev/null opened for reading only, so that a
// write to it fails as it would on the closed descriptor.
void HoldStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// Standard output as GNU tools treat it: everything written is flushed at
// once, and a write that fails (a full disk, a closed pipe with SIGPIPE
// ignored, an I/O error) is an error of the whole run.
bool StdoutFailed() { return std::fflush(stdout) != 0 || std::ferror(stdout) != 0; }

int WriteError() {
    std::fprintf(stderr, "sondrel-clean: write error: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

// A usage error: the message on one line, then where to read more; status 2.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "sondrel-clean: %s\nTry 'sondrel-clean --help' for more information.\n", message.c_str());
    return 2;
}

// A finite number greater than 0, the whole text read.
std::optional<double> PositiveNumber(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || !(v > 0.0)) return std::nullopt;
    return v;
}

// 0 or a positive whole number that fits, the whole text read.
std::optional<unsigned> WholeNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(text));
}

// What the command line asks for: the options as given, then what Check
// takes from their texts.
struct Arguments {
    bool navFix = false;
    std::string factorText = "100";
    std::string runningMedianText;
    std::string jobsText = "1";
    std::string outputDirectory;
    std::vector<std::string> files;
    std::string filesFrom;
    std::string shardText;
    std::string reportPath;
    std::string summaryPath;
    std::string plotFolder;
    bool dryRun = false, json = false, skipExisting = false, noSync = false, checkNames = false;
    bool besideInput = false;
    bool noShare = false;

    // Taken from the texts above once, and passed down from here.
    CleaningOptions options;
    unsigned jobs = 1;
    std::optional<Shard> shard;
    std::optional<std::string> plotHelper; // --plot: the program that draws the charts
};

// The options, as --help lists them.
void DeclareOptions(CLI::App& app, Arguments& a) {
    app.formatter(std::make_shared<HelpFormatter>(
        "sondrel-clean [OPTION]... FILE...",
        std::vector<std::string>{"Cleaning", "Output", "Batch", "Reporting", "Other"},
        "Exit status: 0 when every file was cleaned (or skipped, with --skip-existing), 1 when any failed or "
        "an output could not be written, 2 for a usage error; stopped by a signal, it dies by that signal.\n"
        "Full documentation: man sondrel-clean"));
    app.set_help_flag("-h,--help", "Show this help and exit")->group("Other");

    // Off by default: the repair is right only for Parasound lines, and on
    // other vendors' coordinates it is wrong by orders of magnitude.
    // --no-nav-fix stays accepted for scripts written when it was on.
    app.add_option("--factor", a.factorText,
                   "Zero a trace whose peak magnitude is more than F times the median peak of its file "
                   "(default 100)")
        ->type_name("F")
        ->group("Cleaning");
    app.add_option("--running-median", a.runningMedianText,
                   "Take each trace's median from the peaks of the N traces centred on it (N odd, at least 5) "
                   "rather than from the whole file, so that the threshold follows a level that moves along the "
                   "line (gathers, gain changes)")
        ->type_name("N")
        ->group("Cleaning");
    app.add_flag("--nav-fix,!--no-nav-fix", a.navFix,
                 "Repair Parasound navigation: coordinate scalar negated, source X and Y divided by 10 "
                 "(default: coordinates as stored)")
        ->group("Cleaning");
    app.add_flag("--dry-run", a.dryRun, "Read, compute and report as a real run does, but write no output")
        ->group("Cleaning");
    app.add_option("-o,--output-dir", a.outputDirectory,
                   "Write the cleaned files into DIR (default: the current folder)")
        ->type_name("DIR")
        ->group("Output");
    app.add_flag("--beside-input", a.besideInput,
                 "Write each cleaned file into the folder of its input (not with --output-dir)")
        ->group("Output");
    app.add_flag("--no-sync", a.noSync,
                 "Do not wait for outputs to reach the disk before they take their names: faster, but after a "
                 "crash an output reported as cleaned may be missing or incomplete (default: synced)")
        ->group("Output");
    app.add_flag("--no-share", a.noShare,
                 "Write every block of each output: no block shared with its input, even on a file system that "
                 "can share them (XFS with reflink, btrfs), where by default a big-endian input's output shares "
                 "all but the blocks that differ")
        ->group("Output");
    app.add_option("-j,--jobs", a.jobsText, "Clean up to N files at once; 0: one per processor core (default 1)")
        ->type_name("N")
        ->group("Batch");
    app.add_option("--files-from", a.filesFrom, "Read more input paths from LIST, one per line; - reads standard input")
        ->type_name("LIST")
        ->group("Batch");
    app.add_option("--shard", a.shardText,
                   "Clean only the K-th of N runs of the input list (in list order, sizes differing by one at "
                   "most), one per machine: the reports of shards 1 to N, joined in order, are one run's report")
        ->type_name("K/N")
        ->group("Batch");
    app.add_flag("--skip-existing", a.skipExisting,
                 "Do not clean a file whose finished output is already there; report it as skipped (a success)")
        ->group("Batch");
    app.add_flag("--check-names", a.checkNames,
                 "Only check the inputs for outputs that would take one name; no file is read (status 1 on a "
                 "clash)")
        ->group("Batch");
    app.add_option("--report", a.reportPath, "Write a CSV row for every zeroed trace of every file to CSV")
        ->type_name("CSV")
        ->group("Reporting");
    app.add_option("--summary", a.summaryPath,
                   "Write the session table to CSV: a row per file (input, output, status, traces, zeroed, share, "
                   "median, threshold, settings, warnings), as the window saves it")
        ->type_name("CSV")
        ->group("Reporting");
    app.add_option("--plot", a.plotFolder,
                   "Draw each cleaned file's chart (its peaks, the threshold, the zeroed traces) as "
                   "DIR/<name>_peaks.png, and its section before and after cleaning (the zeroed traces in red) as "
                   "DIR/<name>_section.png; no display needed")
        ->type_name("DIR")
        ->group("Reporting");
    app.add_flag("--json", a.json, "Print one JSON object per input file instead of the summary line")
        ->group("Reporting");
    app.add_option("FILE", a.files, "SEG-Y files to clean")->group("");
    app.set_version_flag("--version",
                         std::string("sondrel-clean (Sondrel) ") + SONDREL_VERSION +
                             "\nCopyright (C) 2026 The Sondrel developers.\n"
                             "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.",
                         "Show the version and licence and exit")
        ->group("Other");
}

// The arguments made whole and checked: the numbers read, the folders
// there, the plot helper found, the list of files read. The exit status of
// what is wrong with them, or nothing.
std::optional<int> Check(const CLI::App& app, Arguments& a) {
    const std::optional<double> factor = PositiveNumber(a.factorText);
    if (!factor) return UsageError("--factor must be a number greater than 0, not '" + a.factorText + "'");
    a.options.thresholdFactor = *factor;
    // Integer samples are compared with the factor as typed (1.1 as 11/10).
    if (const auto exact = ParseExactFactor(a.factorText)) a.options.thresholdExact = *exact;
    if (app.count("--running-median") > 0) {
        const std::optional<unsigned> n = WholeNumber(a.runningMedianText);
        if (!n || *n < 5 || *n % 2 == 0) {
            return UsageError("--running-median must be an odd whole number of traces, at least 5, not '" +
                              a.runningMedianText + "'");
        }
        a.options.runningMedian = *n;
    }
    a.options.navigationFix = a.navFix;
    a.options.dryRun = a.dryRun;
    a.options.durable = !a.noSync;
    a.options.shareBlocks = !a.noShare;
    const std::optional<unsigned> jobs = WholeNumber(a.jobsText);
    if (!jobs) return UsageError("--jobs must be a whole number (0 or more), not '" + a.jobsText + "'");
    a.jobs = *jobs;
    // Both say where every output goes; neither is taken over the other.
    if (a.besideInput && app.count("--output-dir") > 0) {
        return UsageError("--beside-input and --output-dir cannot be used together");
    }
    auto isFolder = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (!a.outputDirectory.empty() && !isFolder(a.outputDirectory)) {
        return UsageError("--output-dir '" + a.outputDirectory + "' is not a folder");
    }
    if (app.count("--plot") > 0) {
        if (!isFolder(a.plotFolder)) return UsageError("--plot '" + a.plotFolder + "' is not a folder");
        std::string looked;
        a.plotHelper = ChartPlot::FindHelper(looked);
        if (!a.plotHelper) {
            std::fprintf(stderr, "sondrel-clean: --plot needs sondrel-plot, which is in neither %s\n", looked.c_str());
            return 2;
        }
    }
    if (!a.filesFrom.empty()) {
        std::string error;
        if (!ReadFileList(a.filesFrom, a.files, error)) return UsageError(error);
    }
    if (a.files.empty()) return UsageError("no input file (give FILE... or --files-from LIST)");
    if (app.count("--shard") > 0) {
        a.shard = Shard::Parse(a.shardText);
        if (!a.shard) {
            return UsageError("--shard must be K/N, whole numbers with K from 1 to N, not '" + a.shardText + "'");
        }
    }
    return std::nullopt;
}

// Where the run's files go and what it reads, as the command line says:
// the one plan that --check-names checks and the batch cleans by.
RunPlan PlanOf(const CLI::App& app, const Arguments& a) {
    PlanRequest request;
    request.inputs = a.files;
    request.outputFolder = a.outputDirectory;
    request.besideInput = a.besideInput;
    if (app.count("--plot") > 0) request.chartFolder = a.plotFolder;
    if (!a.reportPath.empty()) request.report = a.reportPath;
    if (!a.summaryPath.empty()) request.summary = a.summaryPath;
    if (!a.filesFrom.empty() && a.filesFrom != "-") request.lists.push_back(a.filesFrom);
    return MakePlan(request);
}

// --check-names. Shards of one list cleaned apart cannot see each other's
// files: two lines of the same base name in different shards would replace
// each other's output. The whole list is checked first, by the plan alone
// (no file is read): every clash of a file's output or chart is named, and
// a report or list that the run would replace is a usage error.
int CheckNames(const RunPlan& plan) {
    if (!plan.usageClash.empty()) return UsageError(plan.usageClash);
    int clashes = 0;
    for (const PlannedFile& f : plan.files) {
        if (f.clash.empty()) continue;
        std::fprintf(stderr, "sondrel-clean: %s: %s\n", f.input.c_str(), f.clash.c_str());
        ++clashes;
    }
    return clashes == 0 ? 0 : 1;
}

// Each file's result as the batch delivers it: its line (or JSON object) on
// standard output, its notes and failure on standard error, its rows in the
// report and its chart.
class ResultPrinter {
public:
    ResultPrinter(const Arguments& a, const RunPlan& plan, const BatchClean& batch, std::optional<QcReport>& report)
        : a(a), plan(plan), batch(batch), report(report) {
        // Started with the run: its start-up and the first input's section
        // are done while the batch reads and writes.
        if (a.plotHelper) plot.emplace(*a.plotHelper, a.options.durable, plan);
        // The bar only where someone watches it.
        if (isatty(STDERR_FILENO) == 1) progress.emplace(stderr);
    }

    void Deliver(const FileResult& r) {
        if (stdoutFailed) return;
        if (progress) progress->Clear();
        const size_t index = delivered++;
        const PlannedFile& file = plan.files[index];
        // The pictures first, so that the file's JSON can say where they are.
        ChartPlot::Drawn drawn;
        const bool charted = plot && (r.status == FileStatus::Cleaned || r.status == FileStatus::Skipped);
        if (charted) {
            drawn = plot->Draw(index, r);
        } else if (plot) {
            plot->Pass(index);
        }
        if (a.json) {
            nlohmann::json j = JsonOf(r);
            if (plot) {
                j["chart"] = charted && drawn.chart.empty() ? nlohmann::json(file.chart->path) : nullptr;
                j["section"] = charted && drawn.section.empty() ? nlohmann::json(file.section->path) : nullptr;
            }
            std::printf("%s\n", j.dump().c_str());
        } else if (r.status == FileStatus::Cleaned) {
            const CleanedFileSummary& s = r.summary;
            std::printf("%s: %ld traces read, median peak %.6g, %ld zeroed -> %s%s\n", s.input.c_str(), s.tracesRead,
                        s.medianPeak, s.tracesZeroed, s.outputName.c_str(), s.dryRun ? " (dry run: not written)" : "");
        } else if (r.status == FileStatus::Skipped) {
            std::printf("%s: skipped, its output %s is complete\n", r.input.c_str(), r.output.c_str());
        }
        errno = 0;
        if (StdoutFailed()) {
            stdoutFailed = true;
            writeErrno = errno != 0 ? errno : EIO;
            return;
        }
        if (r.status == FileStatus::Cleaned || r.status == FileStatus::Skipped) {
            for (const FileNote& n : r.summary.notes) {
                if (r.status == FileStatus::Skipped && n.kind != FileNoteKind::Unfinished) continue;
                std::fprintf(stderr, "sondrel-clean: %s: %s: %s\n", r.input.c_str(),
                             n.severity == NoteSeverity::Warning ? "warning" : "note", n.text.c_str());
            }
            if (report) report->Add(r.input, r.summary);
            // A stop signal ends the helper too: that is no fault of the chart.
            if (SignalStop::Caught() == 0 && !(drawn.chart.empty() && drawn.section.empty())) {
                for (const std::string& why : {drawn.chart, drawn.section}) {
                    if (!why.empty()) std::fprintf(stderr, "sondrel-clean: %s: %s\n", r.input.c_str(), why.c_str());
                }
                ++failures;
            }
        } else {
            std::fprintf(stderr, "sondrel-clean: %s: %s: %s\n", r.input.c_str(), kFailedWord, r.reason.c_str());
            ++failures;
        }
        if (!a.summaryPath.empty()) summaryRows.push_back(SessionRowOf(r, a.options));
        Tick();
    }
    void Tick() {
        if (progress) progress->Draw(batch.InWork(), batch.Size());
    }
    void ClearProgress() {
        if (progress) progress->Clear();
    }

    bool stdoutFailed = false;
    int writeErrno = 0;
    int failures = 0;
    std::vector<SessionRow> summaryRows; // --summary: a row per file, in plan order

private:
    const Arguments& a;
    const RunPlan& plan;
    size_t delivered = 0; // the batch delivers in plan order
    const BatchClean& batch;
    std::optional<QcReport>& report;
    std::optional<ChartPlot> plot;
    std::optional<TerminalProgress> progress;
};

// The batch itself, from the plan's checks to the exit status.
int Clean(const Arguments& a, const RunPlan& plan) {
    if (!plan.usageClash.empty()) return UsageError(plan.usageClash);

    // From here on a stop signal ends the run cleanly. Before it, nothing
    // has been created, and the default action (dying at once) loses nothing.
    SignalStop signals;
    std::optional<QcReport> report;
    if (!a.reportPath.empty()) {
        report.emplace(*plan.report, a.options.durable);
        if (!report->Ok()) {
            std::fprintf(stderr, "sondrel-clean: %s\n", report->Error().c_str());
            return 2;
        }
    }

    BatchOptions options;
    options.skipExisting = a.skipExisting;
    options.jobs = a.jobs;
    const ResultPrinter* printing = nullptr; // set before the batch runs
    options.stopRequested = [&printing] {
        return (printing != nullptr && printing->stdoutFailed) || SignalStop::Caught() != 0;
    };
    BatchClean batch(plan, a.options, options);

    if (!a.dryRun) {
        for (const std::string& left : LeftoversOfEarlierRuns(plan)) {
            std::fprintf(stderr,
                         "sondrel-clean: note: %s: a temporary file left by an earlier run that was killed; "
                         "Sondrel removes only its own\n",
                         left.c_str());
        }
    }

    ResultPrinter printer(a, plan, batch, report);
    printing = &printer;
    const bool finished =
        batch.Run([&printer](const FileResult& r) { printer.Deliver(r); }, [&printer] { printer.Tick(); });
    printer.ClearProgress();

    if (!finished || printer.stdoutFailed) {
        // Nothing of the files in work was left; the report goes unnamed.
        report.reset();
        if (const int signal = SignalStop::Caught(); signal != 0) return SignalStop::DieBy(signal);
        errno = printer.writeErrno;
        return WriteError();
    }
    if (report && !report->Commit()) {
        std::fprintf(stderr, "sondrel-clean: %s\n", report->Error().c_str());
        return 1;
    }
    if (plan.summary) {
        std::string error;
        if (!WriteSessionCsv(*plan.summary, printer.summaryRows, a.options.durable, error)) {
            std::fprintf(stderr, "sondrel-clean: %s\n", error.c_str());
            return 1;
        }
    }
    if (const int signal = SignalStop::Caught(); signal != 0) return SignalStop::DieBy(signal);
    return printer.failures == 0 ? 0 : 1;
}

} // namespace
} // namespace sondrel

int main(int argc, char** argv) {
    using namespace sondrel;
    HoldStandardDescriptors();
    CLI::App app{"Zero the spike traces of SEG-Y files. Each FILE is cleaned into <name>_cln.sgy, a big-endian "
                 "copy in which every trace whose peak magnitude is more than F times the median peak of the "
                 "file (F is 100 unless --factor says otherwise) is set to zero.",
                 "sondrel-clean"};
    Arguments a;
    DeclareOptions(app, a);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return StdoutFailed() ? WriteError() : 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s\n", app.version().c_str());
        return StdoutFailed() ? WriteError() : 0;
    } catch (const CLI::ParseError& e) {
        return UsageError(e.what());
    }
    if (const std::optional<int> status = Check(app, a)) return *status;
    RunPlan plan = PlanOf(app, a);
    // The names are checked over the whole list, shard or not: that is the
    // check that shards cleaned apart need.
    if (a.checkNames) return CheckNames(plan);
    if (a.shard) {
        // The whole list is planned, and the shard cleans its part of that
        // plan: a line whose output would take the name of another shard's
        // line fails here as it would in one run of the whole list, instead
        // of replacing that line's output.
        const size_t lines = plan.files.size();
        const auto first = plan.files.begin() + static_cast<std::ptrdiff_t>(a.shard->First(lines));
        plan.files.erase(first + static_cast<std::ptrdiff_t>(a.shard->Size(lines)), plan.files.end());
        plan.files.erase(plan.files.begin(), first);
    }
    return Clean(a, plan);
}
