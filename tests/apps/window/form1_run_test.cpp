// The window driving real cleaning runs on generated files. The Open dialog
// is bypassed through the window's dialog hook; everything after it is the
// button's own click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "apps/window/PeakFiles.h"
#include "chart/PeakChart.h"
#include "window/Form1.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using sondrel::Form1;

// A fresh directory that is the current one for the test: outputs land there.
class ScratchDir {
public:
    ScratchDir() {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::temp_directory_path() / ("sondrel-window-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
        previous = fs::current_path();
        fs::current_path(dir);
    }
    ~ScratchDir() {
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    fs::path In(const std::string& name) const { return dir / "in" / name; }
    fs::path Out(const std::string& name) const { return dir / name; }
    // What the run left in the current directory.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path dir, previous;
};

// The window, recording what shows at each of the run's pump points.
class RecordingForm : public Form1 {
public:
    struct PumpState {
        int listEntries;
        QString status;
        bool chartRepaints;
    };
    std::vector<PumpState> pumps;
    int dialogs = 0;

    void Choose(std::vector<fs::path> files) {
        SetOpenDialogHook([this, files](std::vector<std::string>& paths) {
            ++dialogs;
            paths.clear();
            for (const auto& f : files) paths.push_back(f.string());
            return true;
        });
    }
    void ProcessEvents() override {
        pumps.push_back({List()->count(), Status(), Chart()->updatesEnabled()});
        Form1::ProcessEvents();
    }

    QPushButton* Button() const { return findChild<QPushButton*>("button1"); }
    QListWidget* List() const { return findChild<QListWidget*>("listBox1"); }
    sondrel::PeakChart* Chart() const { return findChild<sondrel::PeakChart*>("tChart1"); }
    QString Status() const { return findChild<QLabel*>("toolStripStatusLabel1")->text(); }
};

// A list entry's start: the input and where its output goes.
std::string Head(const fs::path& in, const fs::path& out) { return in.string() + "  \u2192  " + out.string(); }

std::vector<double> Ramp(std::size_t n, double base) {
    std::vector<double> peaks(n);
    for (std::size_t i = 0; i < n; ++i) peaks[i] = base + double(i % 7);
    return peaks;
}

TEST(Form1Run, FillsTheListChartsTheLastFileAndKeepsTheLastStatus) {
    ScratchDir scratch;
    std::vector<double> first = Ramp(250, 100.0);
    first[17] = 1e6; // a spike, zeroed in the output
    const std::vector<double> last = Ramp(150, 3.0);
    fixture::Write(scratch.In("line07.sgy"), fixture::TracesWithPeaks(first), 16);
    fixture::Write(scratch.In("notes.txt"), {}, 16);
    fs::resize_file(scratch.In("notes.txt"), 100); // cut inside the file header
    fixture::Write(scratch.In("line08.segy"), fixture::TracesWithPeaks(last), 16);

    RecordingForm w;
    w.Choose({scratch.In("line07.sgy"), scratch.In("notes.txt"), scratch.In("line08.segy")});
    w.Button()->click();
    EXPECT_FALSE(w.RunInProgress());

    // Every chosen file is listed before the first is worked on.
    ASSERT_FALSE(w.pumps.empty());
    EXPECT_EQ(w.pumps.front().listEntries, 3);
    EXPECT_EQ(w.pumps.front().status,
              QString::fromStdString(scratch.In("line07.sgy").string() + " : reading  trace 100"));
    EXPECT_FALSE(w.pumps.front().chartRepaints); // suspended during the first pass

    ASSERT_EQ(w.List()->count(), 3);
    EXPECT_EQ(w.List()->item(0)->text().toStdString(),
              Head(scratch.In("line07.sgy"), scratch.Out("line07_cln.sgy")) + "  [1 of 250 traces zeroed]");
    EXPECT_EQ(w.List()->item(2)->text().toStdString(),
              Head(scratch.In("line08.segy"), scratch.Out("line08_cln.sgy")) + "  [0 of 150 traces zeroed]");
    const std::string failed = w.List()->item(1)->text().toStdString();
    EXPECT_EQ(failed.rfind(Head(scratch.In("notes.txt"), scratch.Out("notes_cln.sgy")) + "  [failed: ", 0), 0u)
        << failed;

    // The chart holds the last file's peaks in trace order (a short line
    // keeps every one), repainting again.
    std::vector<double> shown;
    for (const PeakPoint& p : w.Chart()->Shown().line) shown.push_back(p.peak);
    EXPECT_EQ(shown, last);
    EXPECT_EQ(w.Chart()->Shown().traces, 150);
    EXPECT_TRUE(w.Chart()->updatesEnabled());
    EXPECT_EQ(w.Chart()->Series()->count(), 150);
    EXPECT_EQ(w.Status(), "line08_cln.sgy :  writing trace 100");

    EXPECT_EQ(scratch.Outputs(), (std::vector<std::string>{"line07_cln.sgy", "line08_cln.sgy"}));
    const auto cleaned = fixture::Read(scratch.Out("line07_cln.sgy"));
    ASSERT_EQ(cleaned.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(fixture::Peak(cleaned[i]), i == 17 ? 0.0 : first[i]) << i;
}

// A line whose majority of traces is dead zeroes nothing, and says so in the
// status text and its list entry; a later file with the same output name
// replaces the earlier output, with a warning in its entry.
TEST(Form1Run, DeadMajorityAndReplacedOutputAreMarked) {
    ScratchDir scratch;
    fs::create_directories(scratch.In("a"));
    fs::create_directories(scratch.In("b"));
    fixture::Write(scratch.In("a/line.sgy"), fixture::TracesWithPeaks({0, 0, 0, 5, 9}), 8);
    fixture::Write(scratch.In("b/line.sgy"), fixture::TracesWithPeaks({4, 5, 6}), 8);
    RecordingForm w;
    w.Choose({scratch.In("a/line.sgy"), scratch.In("b/line.sgy")});
    w.Button()->click();
    ASSERT_EQ(w.List()->count(), 2);
    const QString dead = w.List()->item(0)->text();
    EXPECT_TRUE(dead.contains("[warning: the median peak is 0")) << dead.toStdString();
    const QString replaced = w.List()->item(1)->text();
    EXPECT_TRUE(replaced.contains("[warning: its output " + QString::fromStdString(scratch.Out("line_cln.sgy")) +
                                  " replaces the one written from " +
                                  QString::fromStdString(scratch.In("a/line.sgy").string())))
        << replaced.toStdString();
    EXPECT_NE(w.List()->item(0)->foreground(), QListWidgetItem().foreground());
    EXPECT_EQ(fixture::Read(scratch.Out("line_cln.sgy")).size(), 3u); // the later file's output

    // Alone, the dead line leaves its warning in the status text.
    RecordingForm alone;
    alone.Choose({scratch.In("a/line.sgy")});
    alone.Button()->click();
    EXPECT_TRUE(alone.Status().contains("no trace was zeroed")) << alone.Status().toStdString();
    const auto out = fixture::Read(scratch.Out("line_cln.sgy"));
    ASSERT_EQ(out.size(), 5u);
    const auto in = fixture::Read(scratch.In("a/line.sgy"));
    EXPECT_GT(fixture::Peak(out[4]), 0.0);
    EXPECT_EQ(fixture::Peak(out[4]), fixture::Peak(in[4])); // live traces kept
}

// The chart shows where the peaks are cut: a dashed line at factor x
// median, in its own colour, on the row the axis gives that value.
TEST(Form1Run, TheChartShowsTheThreshold) {
    ScratchDir scratch;
    std::vector<double> peaks = Ramp(400, 2.0); // median 5
    peaks[100] = 9000.0;                        // cut
    fixture::Write(scratch.In("spiky.sgy"), fixture::TracesWithPeaks(peaks), 16);
    RecordingForm w;
    w.resize(900, 700);
    w.show();
    w.Choose({scratch.In("spiky.sgy")});
    w.Button()->click();
    const auto in = fixture::Read(scratch.In("spiky.sgy"));
    std::vector<double> stored;
    for (const auto& t : in) stored.push_back(fixture::Peak(t));
    std::nth_element(stored.begin(), stored.begin() + 200, stored.end());
    EXPECT_EQ(w.Chart()->Threshold(), stored[200] * 100.0);
    const double y = w.Chart()->ThresholdPixelY();
    ASSERT_TRUE(std::isfinite(y));
    const QImage image = w.Chart()->grab().toImage();
    const QColor want = sondrel::PeakChart::ThresholdColour();
    int hits = 0;
    const int row = static_cast<int>(std::lround(y * image.devicePixelRatio()));
    for (int x = 0; x < image.width(); ++x) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = image.pixelColor(x, std::clamp(row + dy, 0, image.height() - 1));
            hits += std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
                    std::abs(c.blue() - want.blue()) < 40;
        }
    }
    EXPECT_GT(hits, image.width() / 4) << "dashed line across the plot at y " << y;

    // A dead majority cuts nothing: no line.
    fixture::Write(scratch.In("dead.sgy"), fixture::TracesWithPeaks({0, 0, 0, 4, 8}), 16);
    w.Choose({scratch.In("dead.sgy")});
    w.Button()->click();
    EXPECT_TRUE(std::isnan(w.Chart()->Threshold()));
    EXPECT_TRUE(std::isnan(w.Chart()->ThresholdPixelY()));
}

// Started with files (from a file manager, say): they are listed and
// cleaned once the event loop runs, as if chosen in the Open dialog, which
// does not show. Started without, the window only waits.
TEST(Form1Run, StartedWithFilesCleansThemOnceTheLoopRuns) {
    ScratchDir scratch;
    std::vector<double> peaks = Ramp(120, 50.0);
    peaks[3] = 1e6;
    fixture::Write(scratch.In("a.sgy"), fixture::TracesWithPeaks(peaks, 8), 8);
    fixture::Write(scratch.In("b.seg"), fixture::TracesWithPeaks(Ramp(150, 2.0), 8), 8);

    RecordingForm idle;
    idle.SetOpenDialogHook([&](std::vector<std::string>&) { return ++idle.dialogs, false; });
    idle.show();

    RecordingForm w;
    w.SetOpenDialogHook([&](std::vector<std::string>&) { return ++w.dialogs, false; });
    w.show();
    w.OpenFiles({scratch.In("a.sgy").string(), scratch.In("missing.sgy").string(), scratch.In("b.seg").string()});
    EXPECT_EQ(w.List()->count(), 0); // not before the loop runs

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.List()->count() == 3 && !w.RunInProgress(); }, 10000));
    EXPECT_EQ(w.dialogs, 0);
    EXPECT_EQ(w.List()->item(0)->text().toStdString(),
              Head(scratch.In("a.sgy"), scratch.Out("a_cln.sgy")) + "  [1 of 120 traces zeroed]");
    EXPECT_TRUE(w.List()->item(1)->text().contains("[failed: "));
    EXPECT_EQ(w.List()->item(2)->text().toStdString(),
              Head(scratch.In("b.seg"), scratch.Out("b_cln.sgy")) + "  [0 of 150 traces zeroed]");
    EXPECT_EQ(w.Status(), "b_cln.sgy :  writing trace 100"); // cleaned in order, b last
    EXPECT_EQ(scratch.Outputs(), (std::vector<std::string>{"a_cln.sgy", "b_cln.sgy"}));
    const auto cleaned = fixture::Read(scratch.Out("a_cln.sgy"));
    ASSERT_EQ(cleaned.size(), peaks.size());
    EXPECT_EQ(fixture::Peak(cleaned[3]), 0.0);
    EXPECT_EQ(fixture::Peak(cleaned[4]), peaks[4]);

    // The given files served one run: Open asks the dialog again.
    w.Button()->click();
    EXPECT_EQ(w.dialogs, 1);
    EXPECT_EQ(w.List()->count(), 3);

    EXPECT_EQ(idle.dialogs, 0);
    EXPECT_EQ(idle.List()->count(), 0);
    EXPECT_EQ(idle.Status(), "toolStripStatusLabel1");
}

TEST(Form1Run, CancelledDialogChangesNothing) {
    ScratchDir scratch;
    RecordingForm w;
    w.SetOpenDialogHook([&](std::vector<std::string>&) { return ++w.dialogs, false; });
    w.Button()->click();
    EXPECT_EQ(w.dialogs, 1);
    EXPECT_EQ(w.List()->count(), 0);
    EXPECT_EQ(w.Status(), "toolStripStatusLabel1");
    EXPECT_EQ(w.Chart()->Series()->count(), 0);
    EXPECT_TRUE(scratch.Outputs().empty());
}

TEST(Form1Run, TheCheckBoxDecidesTheNavigationFix) {
    struct Case {
        bool ticked;
        int16_t scalar;
        int32_t x, y;
    };
    for (const Case c : {Case{true, 10, 123456, -765432}, Case{false, -10, 1234567, -7654321}}) {
        SCOPED_TRACE(c.ticked ? "ticked" : "unticked");
        ScratchDir scratch;
        auto traces = fixture::TracesWithPeaks({4, 5, 6}, 8);
        for (auto& t : traces) {
            t.coordinateScalar = -10;
            t.sourceX = 1234567;
            t.sourceY = -7654321;
            t.groupX = 555;
            t.groupY = -777;
        }
        fixture::Write(scratch.In("nav.sgy"), traces, 8);

        RecordingForm w;
        if (!c.ticked) w.findChild<QCheckBox*>("checkBox1")->click(); // as the user would
        w.Choose({scratch.In("nav.sgy")});
        w.Button()->click();
        const auto out = fixture::Read(scratch.Out("nav_cln.sgy"));
        ASSERT_EQ(out.size(), 3u);
        for (const auto& t : out) {
            EXPECT_EQ(t.coordinateScalar, c.scalar);
            EXPECT_EQ(t.sourceX, c.x);
            EXPECT_EQ(t.sourceY, c.y);
            EXPECT_EQ(t.groupX, 555);
            EXPECT_EQ(t.groupY, -777);
        }
    }
}

TEST(Form1Run, OpenPressedDuringARunStartsNoSecondRun) {
    ScratchDir scratch;
    fixture::Write(scratch.In("long.sgy"), fixture::TracesWithPeaks(Ramp(1000, 10.0)), 8);
    RecordingForm w;
    w.Choose({scratch.In("long.sgy")});
    w.show();
    // Fires at the run's first pump point, as a user's click would.
    QTimer::singleShot(0, w.Button(), &QPushButton::click);
    w.Button()->click();
    EXPECT_EQ(w.dialogs, 1);
    EXPECT_EQ(w.List()->count(), 1);
    EXPECT_EQ(fixture::Read(scratch.Out("long_cln.sgy")).size(), 1000u);
    EXPECT_EQ(w.Status(), "long_cln.sgy :  writing trace 1000");

    // Once the run is over the button works again.
    w.Button()->click();
    EXPECT_EQ(w.dialogs, 2);
    EXPECT_EQ(w.List()->count(), 2);
}

TEST(Form1Run, ClosingDuringARunStopsItLeavesNoOutputAndEndsTheLoopWithZero) {
    ScratchDir scratch;
    fixture::Write(scratch.In("a.sgy"), fixture::TracesWithPeaks(Ramp(1000, 10.0)), 8);
    fixture::Write(scratch.In("b.sgy"), fixture::TracesWithPeaks(Ramp(300, 10.0)), 8);
    RecordingForm w;
    int closesAt = -1;
    w.SetOpenDialogHook([&](std::vector<std::string>& paths) {
        paths = {scratch.In("a.sgy").string(), scratch.In("b.sgy").string()};
        // Closed at a pump point of the second pass over a.sgy.
        QTimer* closer = new QTimer(&w);
        QObject::connect(closer, &QTimer::timeout, &w, [&, closer] {
            if (!w.Status().contains("writing trace 300")) return;
            closesAt = static_cast<int>(w.pumps.size());
            closer->stop();
            w.close();
        });
        closer->start(0);
        return true;
    });
    w.show();
    QTimer::singleShot(0, w.Button(), &QPushButton::click);
    QTimer watchdog; // the run must not hang
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(20000);
    const int status = QApplication::exec();
    watchdog.stop();

    EXPECT_EQ(status, 0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.RunInProgress());
    EXPECT_GT(closesAt, 0);
    EXPECT_EQ(static_cast<int>(w.pumps.size()), closesAt); // no pump after the one that saw the close
    EXPECT_TRUE(scratch.Outputs().empty());                // neither a partial a_cln.sgy nor anything of b.sgy
}

} // namespace
