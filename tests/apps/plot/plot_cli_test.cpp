// SPDX-License-Identifier: GPL-3.0-or-later
// sondrel-clean --plot, as a user runs it: with no display, the chart and
// the section of every cleaned file land in the folder as PNGs, drawn by
// sondrel-plot; the cleaner itself never maps a Qt library, --plot or not.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "helpers/CleanerProcess.h"
#include "support/SegyFixture.h"

namespace {

namespace fs = std::filesystem;
using fixture::Recipe;
using fixture::TempDir;

// The chart's colours (chart/PeakChart.cpp), known here without Qt's chart.
const QColor kThreshold(204, 85, 0);
const QColor kZeroed(215, 0, 0);

// What the window and the helper agree a display is: none here. The helper
// is even told to use one (xcb), which it must overrule.
class NoDisplay {
public:
    NoDisplay() {
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            if (const char* old = std::getenv(v)) saved.emplace_back(v, old);
        }
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~NoDisplay() {
        ::unsetenv("QT_QPA_PLATFORM");
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved;
};

Recipe Line(int traces, std::initializer_list<int> spikes) {
    Recipe s;
    s.traces = fixture::Ramp(traces, 16);
    for (int k : spikes) s.traces[static_cast<size_t>(k)][3] = 1e6;
    return s;
}

int PixelsOf(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) < 30 && std::abs(c.green() - colour.green()) < 30 &&
                 std::abs(c.blue() - colour.blue()) < 30;
        }
    }
    return n;
}

std::set<std::string> Entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Each cleaned file's chart, with no display: at least 1200 x 600, the
// dashed threshold and the red dots of its zeroed traces on it; the same in
// a dry run; the JSON says where each is; nothing else left in the folder.
TEST(PlotCli, DrawsEachCleanedFileWithoutADisplay) {
    NoDisplay none;
    for (bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "cleaning");
        TempDir dir;
        fixture::WriteFile(dir / "line07.sgy", fixture::Build(Line(400, {30, 31, 250})));
        fixture::WriteFile(dir / "broken.sgy", "not SEG-Y");
        fixture::WriteFile(dir / "quiet.segy", fixture::Build(Line(300, {})));
        fs::create_directory(dir / "charts");
        std::vector<std::string> args = {"--plot", "charts", "--json", "line07.sgy", "broken.sgy", "quiet.segy"};
        if (dry) args.insert(args.begin(), "--dry-run");
        const fixture::CleanerResult r = fixture::RunCleaner(dir.path(), args);
        EXPECT_EQ(r.status, 1) << r.err; // broken.sgy
        EXPECT_EQ(r.err,
                  "sondrel-clean: broken.sgy: failed: not a SEG-Y file (shorter than the 3600-byte file header)\n");
        EXPECT_EQ(Entries(dir / "charts"), (std::set<std::string>{"line07_peaks.png", "line07_section.png",
                                                                  "quiet_peaks.png", "quiet_section.png"}));

        std::vector<nlohmann::json> objects;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
        ASSERT_EQ(objects.size(), 3u) << r.out;
        EXPECT_EQ(objects[0]["chart"], "charts/line07_peaks.png");
        EXPECT_EQ(objects[0]["section"], "charts/line07_section.png");
        EXPECT_TRUE(objects[1]["chart"].is_null());
        EXPECT_TRUE(objects[1]["section"].is_null());
        EXPECT_EQ(objects[2]["chart"], "charts/quiet_peaks.png");
        EXPECT_EQ(objects[2]["section"], "charts/quiet_section.png");

        const QImage spiky(QString::fromStdString((dir / "charts/line07_peaks.png").string()));
        ASSERT_FALSE(spiky.isNull());
        EXPECT_GE(spiky.width(), 1200);
        EXPECT_GE(spiky.height(), 600);
        EXPECT_GT(PixelsOf(spiky, kThreshold), spiky.width() / 4); // a dashed line across the plot
        EXPECT_GE(PixelsOf(spiky, kZeroed), 3 * 9);                // three dots
        const QImage quiet(QString::fromStdString((dir / "charts/quiet_peaks.png").string()));
        EXPECT_GT(PixelsOf(quiet, kThreshold), quiet.width() / 4);
        EXPECT_EQ(PixelsOf(quiet, kZeroed), 0); // nothing zeroed, no dot

        // Compressed: a chart is mostly white, and a picture stored
        // uncompressed (4 bytes a pixel) costs a survey gigabytes of disk.
        const auto pixels = static_cast<uintmax_t>(spiky.width()) * static_cast<uintmax_t>(spiky.height());
        EXPECT_LT(fs::file_size(dir / "charts/line07_peaks.png"), pixels / 4);
        EXPECT_LT(fs::file_size(dir / "charts/line07_section.png"), pixels);
    }
}

// Under a running median the threshold is a curve that follows the line:
// on a line whose level climbs a thousandfold, the dashed threshold climbs
// with it (its pixels spread over many rows, not one), and the title gives
// its range along the line.
TEST(PlotCli, ARunningMedianDrawsTheThresholdAsACurve) {
    NoDisplay none;
    TempDir dir;
    Recipe s;
    for (int k = 0; k < 600; ++k) {
        const double level = std::pow(10.0, 3.0 * k / 600.0);
        s.traces.push_back({level, -level / 2, level / 4, 0.0});
    }
    s.traces[100][0] = 1e9;
    s.traces[500][0] = 1e9;
    fixture::WriteFile(dir / "ramp.sgy", fixture::Build(s));
    fs::create_directory(dir / "charts");
    const fixture::CleanerResult r =
        fixture::RunCleaner(dir.path(), {"--plot", "charts", "--running-median=21", "--factor", "5", "ramp.sgy"});
    EXPECT_EQ(r.status, 0) << r.err;
    const QImage chart(QString::fromStdString((dir / "charts/ramp_peaks.png").string()));
    ASSERT_FALSE(chart.isNull());
    EXPECT_GE(PixelsOf(chart, kZeroed), 2 * 9); // two dots
    // The threshold's pixels, by row: a curve that climbs covers many rows.
    std::set<int> rows;
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x) {
            const QColor c = chart.pixelColor(x, y);
            if (std::abs(c.red() - kThreshold.red()) < 30 && std::abs(c.green() - kThreshold.green()) < 30 &&
                std::abs(c.blue() - kThreshold.blue()) < 30) {
                rows.insert(y);
            }
        }
    }
    EXPECT_GT(rows.size(), 100u);
}

TEST(PlotCli, PlotErrors) {
    TempDir dir;
    fixture::WriteFile(dir / "a.sgy", fixture::Build(Line(100, {})));
    const std::string tryHelp = "Try 'sondrel-clean --help' for more information.\n";
    const fixture::CleanerResult noFolder = fixture::RunCleaner(dir.path(), {"--plot", "charts", "a.sgy"});
    EXPECT_EQ(noFolder.status, 2);
    EXPECT_EQ(noFolder.err, "sondrel-clean: --plot 'charts' is not a folder\n" + tryHelp);
    EXPECT_FALSE(fs::exists(dir / "a_cln.sgy"));

    // A cleaner without its helper says where it looked, before it cleans.
    fs::create_directories(dir / "alone/bin");
    fs::copy_file(SONDREL_CLEAN_BIN, dir / "alone/bin/sondrel-clean");
    fs::create_directory(dir / "charts");
    const std::string alone = (dir / "alone/bin/sondrel-clean").string();
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" + alone + "' --plot charts a.sgy > /dev/null 2> err.txt";
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 2);
    EXPECT_EQ(fixture::ReadFile(dir / "err.txt"), "sondrel-clean: --plot needs sondrel-plot, which is in neither " +
                                                      (dir / "alone/bin").string() + "/ nor " +
                                                      (dir / "alone/bin").string() + "/../libexec/sondrel/\n");
    EXPECT_FALSE(fs::exists(dir / "a_cln.sgy"));

    // A helper that fails: the file is cleaned, its chart is not, and the
    // run says why and ends with status 1; no picture under the name.
    fixture::WriteFile(dir / "alone/bin/sondrel-plot",
                       "#!/bin/sh\necho 'sondrel-plot: no room for pictures' >&2\nexit 1\n");
    fs::permissions(dir / "alone/bin/sondrel-plot", fs::perms::owner_all);
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
    EXPECT_EQ(fixture::ReadFile(dir / "err.txt"),
              "sondrel-clean: a.sgy: chart charts/a_peaks.png cannot be drawn: sondrel-plot: no room for pictures\n"
              "sondrel-clean: a.sgy: section charts/a_section.png cannot be drawn: sondrel-plot: no room for "
              "pictures\n");
    EXPECT_TRUE(fs::exists(dir / "a_cln.sgy"));
    EXPECT_TRUE(fs::is_empty(dir / "charts"));
}

// Two lines of one name, cleaned beside each other, would draw one picture:
// the second is not drawn over the first, and the run says so.
TEST(PlotCli, ASecondChartOfOneNameIsRefused) {
    NoDisplay none;
    TempDir dir;
    for (const char* d : {"line01", "line02"}) {
        fs::create_directory(dir / d);
        fixture::WriteFile(dir / d / "data.sgy", fixture::Build(Line(120, {})));
    }
    fs::create_directory(dir / "charts");
    const fixture::CleanerResult r =
        fixture::RunCleaner(dir.path(), {"--beside-input", "--plot", "charts", "line01/data.sgy", "line02/data.sgy"});
    // Refused by the run's plan before anything is written: the file whose
    // chart would replace another's is not cleaned at all.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sondrel-clean: line02/data.sgy: failed: its chart charts/data_peaks.png is the chart of "
                     "line01/data.sgy, an earlier input of this run\n");
    EXPECT_TRUE(fs::exists(dir / "line01/data_cln.sgy"));
    EXPECT_FALSE(fs::exists(dir / "line02/data_cln.sgy"));
    EXPECT_EQ(Entries(dir / "charts"), (std::set<std::string>{"data_peaks.png", "data_section.png"}));
}

// Red as the section marks its zeroed traces: the mark above each pane, or
// the tint through it (red well above green and blue).
bool Reddish(QRgb c) { return qRed(c) - std::max(qGreen(c), qBlue(c)) > 50; }

// The columns of the row y of `image` that are red.
std::vector<int> RedColumns(const QImage& image, int y) {
    std::vector<int> xs;
    for (int x = 0; x < image.width(); ++x) {
        if (Reddish(image.pixel(x, y))) xs.push_back(x);
    }
    return xs;
}

// The section of each cleaned file beside its chart: at least 1200 x 700,
// the line before cleaning above and the output below. A line with zeroed
// traces has red marks in both halves, and under a mark the lower half
// shows the output's zeros (one colour down the column) where the upper
// shows the spikes; a line with nothing zeroed has no red at all. In a dry
// run the lower half is the input with the zeroed traces as zero.
TEST(PlotCli, DrawsTheSectionBeforeAndAfter) {
    NoDisplay none;
    for (bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "cleaning");
        TempDir dir;
        // Fewer traces than pixels across: a trace's middle column is its own.
        Recipe spiky = Line(600, {300});
        for (double& v : spiky.traces[300]) v = 1e6; // a whole trace of spikes
        fixture::WriteFile(dir / "spiky.sgy", fixture::Build(spiky));
        fixture::WriteFile(dir / "quiet.sgy", fixture::Build(Line(600, {})));
        fs::create_directory(dir / "charts");
        std::vector<std::string> args = {"--plot", "charts", "spiky.sgy", "quiet.sgy"};
        if (dry) args.insert(args.begin(), "--dry-run");
        const fixture::CleanerResult r = fixture::RunCleaner(dir.path(), args);
        ASSERT_EQ(r.status, 0) << r.err;

        const QImage quiet(QString::fromStdString((dir / "charts/quiet_section.png").string()));
        ASSERT_FALSE(quiet.isNull());
        EXPECT_GE(quiet.width(), 1200);
        EXPECT_GE(quiet.height(), 700);
        int red = 0;
        for (int y = 0; y < quiet.height(); ++y) red += static_cast<int>(RedColumns(quiet, y).size());
        EXPECT_EQ(red, 0);

        const QImage image(QString::fromStdString((dir / "charts/spiky_section.png").string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 1200);
        EXPECT_GE(image.height(), 700);
        // Down the middle of the red marks of each half: the rows that are
        // red there (the mark, then the tinted column).
        const int half = image.height() / 2;
        std::vector<int> marked; // x of a column red in both halves
        for (int x = 0; x < image.width(); ++x) {
            int upper = 0, lower = 0;
            for (int y = 0; y < half; ++y) upper += Reddish(image.pixel(x, y));
            for (int y = half; y < image.height(); ++y) lower += Reddish(image.pixel(x, y));
            if (upper > half / 2 && lower > half / 2) marked.push_back(x);
        }
        ASSERT_FALSE(marked.empty()) << "no red column through both halves";
        EXPECT_LT(marked.size(), 8u) << "one trace of 600 marks a narrow band";
        const int x = marked[marked.size() / 2];
        // The trace's pixels in each half: in the lower one all alike (zeros,
        // tinted); in the upper one the spikes, clipped black, tinted.
        std::set<QRgb> lowerColours, upperColours;
        for (int y = half + half / 4; y < image.height() - half / 4; ++y) lowerColours.insert(image.pixel(x, y));
        for (int y = half / 4; y < half - half / 4; ++y) upperColours.insert(image.pixel(x, y));
        EXPECT_EQ(lowerColours.size(), 1u);
        ASSERT_EQ(upperColours.size(), 1u);
        EXPECT_LT(qGreen(*upperColours.begin()), qGreen(*lowerColours.begin())); // black under the tint is darker
    }
}

TEST(PlotCli, TheHelperRefusesWhatIsNotASeries) {
    TempDir dir;
    fixture::WriteFile(dir / "in.txt", "sondrel-peak-series 1\ntraces 3\n");
    std::string cmd = "'";
    for (const std::string& part :
         {std::string(SONDREL_PLOT_BIN), std::string("' x.sgy < '"), (dir / "in.txt").string(), std::string("' > '"),
          (dir / "out.png").string(), std::string("' 2> '"), (dir / "err.txt").string(), std::string("'")})
        cmd.append(part);
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
    EXPECT_EQ(fixture::ReadFile(dir / "err.txt"), "sondrel-plot: standard input is not a peak series\n");
    EXPECT_EQ(fs::file_size(dir / "out.png"), 0u);
}

// The libraries a running process has mapped whose names hold "Qt".
std::vector<std::string> QtMapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("libQt") != std::string::npos) found.push_back(line);
    }
    return found;
}

// The cleaner maps no Qt library, with --plot (the helper does) or without:
// looked at while it runs, waiting for its list of files on a pipe, and in
// the binary's own needs.
TEST(PlotCli, TheCleanerLoadsNoQt) {
    TempDir dir;
    fixture::WriteFile(dir / "a.sgy", fixture::Build(Line(200, {5})));
    fs::create_directory(dir / "charts");
    for (bool plot : {false, true}) {
        SCOPED_TRACE(plot ? "--plot" : "plain");
        int toCleaner[2];
        ASSERT_EQ(::pipe(toCleaner), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(toCleaner[0], 0);
            ::close(toCleaner[1]);
            if (::chdir(dir.path().c_str()) != 0) _exit(126);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            if (plot) {
                ::execl(SONDREL_CLEAN_BIN, SONDREL_CLEAN_BIN, "--plot", "charts", "--files-from", "-", nullptr);
            } else {
                ::execl(SONDREL_CLEAN_BIN, SONDREL_CLEAN_BIN, "--files-from", "-", nullptr);
            }
            _exit(127);
        }
        ::close(toCleaner[0]);
        // Running: its own libraries are mapped once it waits on the pipe.
        bool cleanerMapped = false;
        for (int tries = 0; tries < 500 && !cleanerMapped; ++tries) {
            std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
            for (std::string line; std::getline(maps, line);)
                cleanerMapped = cleanerMapped || line.find("sondrel-clean") != std::string::npos;
            if (!cleanerMapped) ::usleep(10'000);
        }
        EXPECT_TRUE(cleanerMapped);
        ::usleep(50'000);
        EXPECT_EQ(QtMapped(pid), std::vector<std::string>{});
        const std::string list = "a.sgy\n";
        EXPECT_EQ(::write(toCleaner[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
        ::close(toCleaner[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(fs::exists(dir / "charts/a_peaks.png"), plot);
    }
    const std::string cmd = "ldd '" + std::string(SONDREL_CLEAN_BIN) + "' | grep -ci qt";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[16] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    EXPECT_EQ(std::string(buf, n), "0\n");
}

} // namespace
