// sondrel-clean: the cleaning run for batch work on whole surveys.
//
//   sondrel-clean [--nav-fix | --no-nav-fix] [--factor F] [-o DIR] FILE...
//
// Same run and same bytes as the window. Exit status: 0 when every file was
// cleaned, 1 when any file failed, 2 for a usage error.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/CleaningRun.h"

#ifndef SONDREL_VERSION
#define SONDREL_VERSION "0.0.0"
#endif

namespace {

class CommandLineFrontEnd : public CleaningFrontEnd {
public:
    CommandLineFrontEnd(std::vector<std::string> files, bool navFix)
        : files(std::move(files)), navFix(navFix), progress(isatty(STDERR_FILENO) == 1) {}

    bool ShowOpenDialog(std::vector<std::string>& paths) override {
        paths = files;
        return true;
    }
    void AddFile(const std::string&) override {}
    void SetStatusText(const std::string& text) override {
        if (!progress) return;
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
        pendingLine = !text.empty();
    }
    void ProcessEvents() override {}
    void SuspendChart() override {}
    void ResumeChart() override {}
    void ReplaceChartPoints(const std::vector<double>&) override {}
    void RefreshChart() override {}
    bool NavigationFixWanted() override { return navFix; }

    void FileFailed(const std::string& path, const std::string& reason) override {
        EndProgressLine();
        std::fprintf(stderr, "sondrel-clean: %s: %s\n", path.c_str(), reason.c_str());
        ++failures;
    }
    void FileCleaned(const CleanedFileSummary& s) override {
        EndProgressLine();
        std::printf("%s: %ld traces read, median peak %.6g, %ld zeroed -> %s\n", s.input.c_str(), s.tracesRead,
                    s.medianPeak, s.tracesZeroed, s.outputName.c_str());
        std::fflush(stdout);
        for (const FileNote& n : s.notes) {
            std::fprintf(stderr, "sondrel-clean: %s: %s: %s\n", s.input.c_str(),
                         n.severity == NoteSeverity::Warning ? "warning" : "note", n.text.c_str());
        }
    }

    int failures = 0;

private:
    void EndProgressLine() {
        if (progress && pendingLine) std::fprintf(stderr, "\r\033[K");
        pendingLine = false;
    }
    std::vector<std::string> files;
    bool navFix;
    bool progress;
    bool pendingLine = false;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Sondrel: zero the spike traces of SEG-Y files.\n"
                 "Each FILE is cleaned into <name>_cln.sgy: every trace whose peak magnitude exceeds\n"
                 "FACTOR times the median peak of the file is set to zero.",
                 "sondrel-clean"};
    bool navFix = false;
    double factor = 100.0;
    std::string outputDirectory;
    std::vector<std::string> files;
    // Off by default: the repair is right only for Parasound lines, and on
    // other vendors' coordinates it is wrong by orders of magnitude.
    // --no-nav-fix stays accepted for scripts written when it was on.
    app.add_flag("--nav-fix,!--no-nav-fix", navFix,
                 "Repair the Parasound navigation: coordinate scalar negated, source X and Y divided by 10 "
                 "(default: coordinates as stored; --no-nav-fix says so explicitly)");
    app.add_option("--factor", factor, "Threshold factor: a trace is zeroed when its peak > FACTOR x median")
        ->check(CLI::PositiveNumber)
        ->default_val(100.0);
    app.add_option("-o,--output-dir", outputDirectory, "Folder for the cleaned files (default: the current folder)")
        ->check(CLI::ExistingDirectory);
    app.add_option("FILE", files, "SEG-Y files to clean")->required();
    app.set_version_flag("--version", std::string("sondrel-clean ") + SONDREL_VERSION);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e); // prints help, version or the usage error
        return code == 0 ? 0 : 2;
    }
    if (!std::isfinite(factor)) {
        std::fprintf(stderr, "sondrel-clean: --factor must be a finite positive number\n");
        return 2;
    }

    CommandLineFrontEnd frontEnd(files, navFix);
    CleaningOptions options;
    options.thresholdFactor = factor;
    options.outputDirectory = outputDirectory;
    options.refuseRepeatedOutput = true;
    CleaningRun run(frontEnd, options);
    run.Run();
    return frontEnd.failures == 0 ? 0 : 1;
}
