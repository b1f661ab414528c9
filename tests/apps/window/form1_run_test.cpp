// SPDX-License-Identifier: GPL-3.0-or-later
// The window driving real cleaning runs on generated files. The Open dialog
// is bypassed through the window's dialog hook; everything after it is the
// button's own click.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "apps/window/PeakFiles.h"
#include "apps/window/RecordingForm.h"
#include "chart/ChartPicture.h"
#include "chart/PeakChart.h"
#include "helpers/CleanerProcess.h"
#include "helpers/CsvTable.h"
#include "run/PeakSeries.h"
#include "window/Form1.h"
#include "window/SectionPane.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using sondrel::Form1;
using sondrel::window_test::Head;
using sondrel::window_test::Ramp;
using sondrel::window_test::RecordingForm;
using sondrel::window_test::ScratchDir;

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
    // It wrote nothing: no output is named.
    EXPECT_EQ(failed.rfind(scratch.In("notes.txt").string() + "  [failed: ", 0), 0u) << failed;

    // The chart holds the last file's peaks in trace order (a short line
    // keeps every one), repainting again.
    std::vector<double> shown;
    for (const PeakPoint& p : w.Chart()->Shown().line) shown.push_back(p.peak);
    EXPECT_EQ(shown, last);
    EXPECT_EQ(w.Chart()->Shown().traces, 150);
    EXPECT_TRUE(w.Chart()->updatesEnabled());
    EXPECT_EQ(w.Chart()->Series()->count(), 150);
    // The run is over and says so, not its last progress.
    EXPECT_EQ(w.Status(), "done: 2 files cleaned, 1 failed");

    EXPECT_EQ(scratch.Outputs(), (std::vector<std::string>{"line07_cln.sgy", "line08_cln.sgy"}));
    const auto cleaned = fixture::Read(scratch.Out("line07_cln.sgy"));
    ASSERT_EQ(cleaned.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(fixture::Peak(cleaned[i]), i == 17 ? 0.0 : first[i]) << i;
}

// A line whose majority of traces is dead zeroes nothing, and says so in the
// status text and its list entry; a later file with the same output name is
// refused before anything is written, and the earlier output stays.
TEST(Form1Run, DeadMajorityAndARepeatedOutputAreMarked) {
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
    const QString refused = w.List()->item(1)->text();
    EXPECT_TRUE(refused.contains("[failed: its output " + QString::fromStdString(scratch.Out("line_cln.sgy").string()) +
                                 " is the output of " + QString::fromStdString(scratch.In("a/line.sgy").string()) +
                                 ", an earlier input of this run]"))
        << refused.toStdString();
    EXPECT_NE(w.List()->item(0)->foreground(), QListWidgetItem().foreground());
    // Its output exists (the earlier file's): the entry names it.
    EXPECT_TRUE(refused.startsWith(QString::fromStdString(Head(scratch.In("b/line.sgy"), scratch.Out("line_cln.sgy")))))
        << refused.toStdString();
    EXPECT_EQ(fixture::Read(scratch.Out("line_cln.sgy")).size(), 5u); // the earlier file's output

    // Alone, the dead line's warning is counted when the run is done.
    RecordingForm alone;
    alone.Choose({scratch.In("a/line.sgy")});
    alone.Button()->click();
    EXPECT_EQ(alone.Status(), "done: 1 file cleaned (1 with a warning), 0 failed");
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
    EXPECT_EQ(w.Status(), "done: 2 files cleaned, 1 failed");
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

// The box is read when the run starts: unticked halfway through a file, it
// does not leave that file half repaired; the next run goes without it.
TEST(Form1Run, TheBoxIsTakenWhenTheRunStarts) {
    ScratchDir scratch;
    auto traces = fixture::TracesWithPeaks(Ramp(250, 10.0), 8);
    for (auto& t : traces) {
        t.coordinateScalar = -10;
        t.sourceX = 1234567;
    }
    fixture::Write(scratch.In("nav.sgy"), traces, 8);
    RecordingForm w;
    auto* box = w.findChild<QCheckBox*>("checkBox1");
    w.onPump = [&] {
        if (w.Status().contains("writing trace 100") && box->isChecked()) box->click(); // as the user would
    };
    w.Choose({scratch.In("nav.sgy")});
    w.Button()->click();
    EXPECT_FALSE(box->isChecked());
    auto out = fixture::Read(scratch.Out("nav_cln.sgy"));
    ASSERT_EQ(out.size(), 250u);
    for (const auto& t : out) ASSERT_EQ(t.sourceX, 123456); // every trace repaired
    w.onPump = nullptr;
    w.Button()->click();
    out = fixture::Read(scratch.Out("nav_cln.sgy"));
    ASSERT_EQ(out.size(), 250u);
    for (const auto& t : out) ASSERT_EQ(t.sourceX, 1234567);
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
    EXPECT_EQ(w.Status(), "done: 1 file cleaned, 0 failed");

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

namespace {

// A line of `n` traces whose peaks are `base` and a little more, with a
// spike of `spike` at each of `at`.
std::vector<double> Spiky(std::size_t n, double base, std::initializer_list<std::size_t> at, double spike = 1e6) {
    std::vector<double> peaks = Ramp(n, base);
    for (std::size_t i : at) peaks[i] = spike;
    return peaks;
}

std::vector<double> MarkedTraces(const PeakSeries& s) {
    std::vector<double> traces;
    for (const PeakPoint& p : s.zeroed) traces.push_back(p.trace);
    return traces;
}

// Every file keeps its own chart: selecting an entry shows that file's
// series, marks and threshold (not the last file's), its title names it,
// and the details under the list say all of its entry. A failed file shows
// no peaks, and why it failed.
TEST(Form1Qc, SelectingAFileShowsItsOwnChart) {
    ScratchDir scratch;
    fixture::Write(scratch.In("a.sgy"), fixture::TracesWithPeaks(Spiky(300, 10.0, {40, 41, 200}), 8), 8);
    fixture::Write(scratch.In("bad.sgy"), {}, 8);
    fs::resize_file(scratch.In("bad.sgy"), 100);
    fixture::Write(scratch.In("b.sgy"), fixture::TracesWithPeaks(Spiky(500, 1000.0, {7}, 1e9), 8), 8);
    RecordingForm w;
    w.Choose({scratch.In("a.sgy"), scratch.In("bad.sgy"), scratch.In("b.sgy")});
    w.show();
    w.Button()->click();
    ASSERT_EQ(w.List()->count(), 3);
    // After the run the chart is the last file's, and that file is selected.
    EXPECT_EQ(w.List()->currentRow(), 2);
    EXPECT_EQ(w.Chart()->Shown().traces, 500);

    auto* details = w.findChild<QPlainTextEdit*>("textBox1");
    struct Case {
        int row;
        long traces;
        std::vector<double> marked;
        double threshold; // 100 x the median of the stored peaks
        const char* name;
    } cases[] = {
        {0, 300, {40, 41, 200}, 1300.0, "a.sgy"},
        {2, 500, {7}, 100300.0, "b.sgy"},
        {0, 300, {40, 41, 200}, 1300.0, "a.sgy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.List()->setCurrentRow(c.row);
        const PeakSeries& shown = w.Chart()->Shown();
        EXPECT_EQ(shown.traces, c.traces);
        EXPECT_EQ(MarkedTraces(shown), c.marked);
        EXPECT_EQ(w.Chart()->Threshold(), c.threshold);
        EXPECT_EQ(shown.line.size(), static_cast<size_t>(c.traces) - c.marked.size());
        EXPECT_TRUE(w.Chart()->chart()->title().startsWith("<span>" + QString::fromLatin1(c.name) + ": ")) << c.name;
        EXPECT_EQ(details->toPlainText(), w.List()->item(c.row)->toolTip());
        EXPECT_TRUE(details->toPlainText().contains(
            QStringLiteral("%1 of %2 traces zeroed").arg(c.marked.size()).arg(c.traces)));
        // The line as drawn is this file's too.
        ASSERT_GT(w.Chart()->Series()->count(), 0);
        EXPECT_EQ(w.Chart()->Series()->at(0).y(), shown.line[0].peak);
    }

    w.List()->setCurrentRow(1);
    EXPECT_EQ(w.Chart()->Shown().traces, 0);
    EXPECT_EQ(w.Chart()->Series()->count(), 0);
    EXPECT_TRUE(std::isnan(w.Chart()->Threshold()));
    EXPECT_TRUE(details->toPlainText().contains("failed: ")) << details->toPlainText().toStdString();
}

// While a run works, the chart and the selection follow the file being
// cleaned, whatever the user selected before.
TEST(Form1Qc, DuringARunTheChartFollowsTheFileInWork) {
    ScratchDir scratch;
    fixture::Write(scratch.In("a.sgy"), fixture::TracesWithPeaks(Spiky(300, 10.0, {3}), 8), 8);
    fixture::Write(scratch.In("b.sgy"), fixture::TracesWithPeaks(Spiky(700, 10.0, {5, 9}), 8), 8);
    RecordingForm w;
    w.Choose({scratch.In("a.sgy"), scratch.In("b.sgy")});
    std::vector<std::pair<int, long>> seen; // (selected row, traces charted) in the second pass
    w.SetStageHook([&](CleaningStage stage) {
        if (stage != CleaningStage::SecondPassWritten) return;
        seen.emplace_back(w.List()->currentRow(), w.Chart()->Shown().traces);
        w.List()->setCurrentRow(0); // the user looks back at the first file
    });
    w.Button()->click();
    EXPECT_EQ(seen, (std::vector<std::pair<int, long>>{{0, 300}, {1, 700}}));
}

// Where outputs go: the line above the list says it, Change... chooses it for
// the session, every entry shows its output's path, and the run writes there.
TEST(Form1Qc, TheOutputFolderLineAndItsChoice) {
    ScratchDir scratch;
    fs::create_directories(scratch.Out("elsewhere"));
    fs::create_directories(scratch.In("sub"));
    fixture::Write(scratch.In("sub/line.sgy"), fixture::TracesWithPeaks(Spiky(200, 10.0, {9}), 8), 8);
    const fs::path here = fs::current_path();

    RecordingForm w;
    auto* line = w.findChild<QLabel*>("label1");
    auto* change = w.findChild<QPushButton*>("button2");
    ASSERT_NE(change->menu(), nullptr);
    const QList<QAction*> items = change->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "The folder Sondrel was started in");
    EXPECT_EQ(items[1]->text(), "Another folder...");
    EXPECT_EQ(items[2]->text(), "Beside each input");
    int folderDialogs = 0;
    w.SetFolderDialogHook([&](std::string& folder) {
        ++folderDialogs;
        folder = "elsewhere"; // relative: taken against the current folder
        return true;
    });

    struct Case {
        const char* what;
        QAction* item;
        QString line;
        fs::path output;
    } cases[] = {
        {"as started", nullptr,
         "Outputs go to: " + QString::fromStdString(here.string()) + " (the folder Sondrel was started in)",
         here / "line_cln.sgy"},
        {"another folder", items[1], "Outputs go to: " + QString::fromStdString((here / "elsewhere").string()),
         here / "elsewhere/line_cln.sgy"},
        {"beside each input", items[2], "Outputs go beside each input", scratch.In("sub/line_cln.sgy")},
        {"back to the start folder", items[0],
         "Outputs go to: " + QString::fromStdString(here.string()) + " (the folder Sondrel was started in)",
         here / "line_cln.sgy"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.item != nullptr) c.item->trigger();
        EXPECT_EQ(line->text(), c.line);
        EXPECT_EQ(w.StartFolder(), here.string());
        for (QAction* a : items) EXPECT_EQ(a->isChecked(), a == c.item || (c.item == nullptr && a == items[0]));
        fs::remove(c.output);
        bool changeable = true;
        w.SetStageHook([&](CleaningStage) { changeable = changeable && change->isEnabled(); });
        w.Choose({scratch.In("sub/line.sgy")});
        w.Button()->click();
        EXPECT_FALSE(changeable) << "Change... is off while a run works";
        EXPECT_TRUE(change->isEnabled());
        EXPECT_TRUE(fs::exists(c.output)) << c.output;
        EXPECT_EQ(w.List()->item(row)->text().toStdString(),
                  Head(scratch.In("sub/line.sgy"), c.output) + "  [1 of 200 traces zeroed]");
        ++row;
    }
    EXPECT_EQ(folderDialogs, 1);

    // A folder dialog cancelled leaves the choice as it was.
    w.SetFolderDialogHook([](std::string&) { return false; });
    items[1]->trigger();
    EXPECT_EQ(w.Place(), Form1::OutputPlace::StartFolder);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
}

// Warnings are read whole: the list entry is cut at the list's edge, its
// tooltip and the details under the list are not.
TEST(Form1Qc, WarningsAreReadableWhole) {
    ScratchDir scratch;
    fixture::Write(scratch.In("gather.sgy"), fixture::TracesWithPeaks(Spiky(100, 10.0, {1, 2, 3, 4, 5, 6, 7}), 8), 8);
    RecordingForm w;
    w.Choose({scratch.In("gather.sgy")});
    w.Button()->click();
    const QString warning = "warning: 7 of 100 traces zeroed (7.0 %): amplitude that varies along the line (a "
                            "gather, a gain change) can put real signal over the threshold; the chart shows where; a "
                            "threshold that follows the line may suit it: a running median over 51 traces "
                            "(choose \u201crunning median\u201d and 51 beside Open, then Clean again)";
    QListWidgetItem* item = w.List()->item(0);
    EXPECT_TRUE(item->text().endsWith("  [" + warning + "]")) << item->text().toStdString();
    EXPECT_NE(item->foreground(), QListWidgetItem().foreground());
    const QStringList tip = item->toolTip().split('\n');
    ASSERT_EQ(tip.size(), 3) << item->toolTip().toStdString();
    EXPECT_EQ(tip[0].toStdString(), Head(scratch.In("gather.sgy"), scratch.Out("gather_cln.sgy")));
    EXPECT_TRUE(tip[1].startsWith("7 of 100 traces zeroed, median peak 13, threshold 1300")) << tip[1].toStdString();
    EXPECT_EQ(tip[2], warning);
    w.List()->setCurrentRow(0);
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("textBox1")->toPlainText(), item->toolTip());
}

// The pixels of `image` near row `y` (within a pixel) of about `colour`.
int PixelsOnRow(const QImage& image, double y, const QColor& colour) {
    int hits = 0;
    const int row = static_cast<int>(std::lround(y));
    for (int x = 0; x < image.width(); ++x) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = image.pixelColor(x, std::clamp(row + dy, 0, image.height() - 1));
            hits += std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                    std::abs(c.blue() - colour.blue()) < 40;
        }
    }
    return hits;
}

bool ColourNear(const QImage& image, QPointF at, const QColor& colour) {
    const QColor c = image.pixelColor(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
    return std::abs(c.red() - colour.red()) < 30 && std::abs(c.green() - colour.green()) < 30 &&
           std::abs(c.blue() - colour.blue()) < 30;
}

// The chart saved as PNG is the shown file's chart at a size for a page: the
// dashed threshold on its row, a red dot where each zeroed trace is, and not
// on a kept trace. As SVG, the same in vectors. Save chart... proposes
// <name>_peaks.png in the output folder.
TEST(Form1Qc, TheChartSavesAsPngAndSvg) {
    ScratchDir scratch;
    fixture::Write(scratch.In("line07.sgy"), fixture::TracesWithPeaks(Spiky(2000, 100.0, {300, 1500}), 8), 8);
    RecordingForm w;
    w.Choose({scratch.In("line07.sgy")});
    w.Button()->click();
    QString proposed;
    w.SetSaveDialogHook([&](QString& path) {
        proposed = path;
        path = QString::fromStdString(scratch.Out("chart.png").string());
        return true;
    });
    w.findChild<QPushButton*>("button3")->click();
    EXPECT_EQ(proposed.toStdString(), scratch.Out("line07_peaks.png").string());
    EXPECT_EQ(w.Status().toStdString(), "chart saved as " + scratch.Out("chart.png").string());

    const QImage png(QString::fromStdString(scratch.Out("chart.png").string()));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), ChartPicture::kSize);
    // Laid out as the picture was drawn, for its pixel positions.
    const ChartPicture layout(w.Chart()->Shown(), w.Chart()->chart()->title());
    const double y = layout.Chart().ThresholdPixelY();
    ASSERT_TRUE(std::isfinite(y));
    EXPECT_GT(PixelsOnRow(png, y, PeakChart::ThresholdColour()), png.width() / 4) << "row " << y;
    EXPECT_LT(PixelsOnRow(png, y + 40, PeakChart::ThresholdColour()), 10);
    ASSERT_EQ(w.Chart()->Shown().zeroed.size(), 2u);
    for (const PeakPoint& z : w.Chart()->Shown().zeroed)
        EXPECT_TRUE(ColourNear(png, layout.Chart().PixelOf(z.trace, z.peak), PeakChart::ZeroedColour())) << z.trace;
    EXPECT_FALSE(ColourNear(png, layout.Chart().PixelOf(900, 1e6), PeakChart::ZeroedColour()));

    QString error;
    const QString svgPath = QString::fromStdString(scratch.Out("chart.svg").string());
    ASSERT_TRUE(w.SaveChart(svgPath, error)) << error.toStdString();
    const std::string svg = fixture::ReadFile(scratch.Out("chart.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"1200\""), std::string::npos);
    EXPECT_NE(svg.find(PeakChart::ThresholdColour().name().toStdString()), std::string::npos);
    EXPECT_NE(svg.find(PeakChart::ZeroedColour().name().toStdString()), std::string::npos);
    EXPECT_NE(svg.find("line07.sgy"), std::string::npos); // the title, as text

    // A folder that is not there: not saved, and said so; nothing left.
    EXPECT_FALSE(w.SaveChart(QString::fromStdString(scratch.Out("nowhere/chart.png").string()), error));
    EXPECT_FALSE(error.isEmpty());
}

// Hundreds of files of a million traces: the window keeps each one's
// series, not its peaks.
TEST(Form1Qc, EachFileKeepsASmallSeries) {
    Form1 w;
    const int files = 4;
    std::vector<double> peaks(1'000'000);
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = 100.0 + double(i % 13) + (i % 100 == 5 ? 1e6 : 0.0);
    sondrel::PlanRequest request;
    for (int f = 0; f < files; ++f) request.inputs.push_back("/data/line" + std::to_string(f) + ".sgy");
    for (const sondrel::PlannedFile& f : sondrel::MakePlan(request).files) w.AddFile(f);
    for (int f = 0; f < files; ++f) {
        w.ReplaceChartPoints(PeakStore::Of(peaks));
        w.SetChartThreshold(10'000.0);
        CleanedFileSummary s;
        s.input = "/data/line" + std::to_string(f) + ".sgy";
        s.tracesRead = 1'000'000;
        s.chart = MakePeakSeries(peaks, 10'000.0);
        w.FileCleaned(s);
    }
    const std::size_t perFile = sizeof(PeakSeries) + (2 * PeakSeries::kColumns + 10'000) * sizeof(PeakPoint);
    EXPECT_LE(w.KeptChartBytes(), files * perFile);
    EXPECT_LT(w.KeptChartBytes(), files * peaks.size() * sizeof(double) / 20);
    w.findChild<QListWidget*>("listBox1")->setCurrentRow(1);
    EXPECT_EQ(w.findChild<PeakChart*>("tChart1")->Shown().zeroed.size(), 10'000u);
}

} // namespace

namespace {

// The session table: a row per settled file, sortable, saved as CSV; the
// same rows sondrel-clean --summary writes for the same files with the same
// settings (the outputs' folders aside).
TEST(Form1Run, TheSessionTableIsTheBatchSummary) {
    ScratchDir scratch;
    std::vector<double> spiky = Ramp(200, 50.0);
    spiky[17] = 1e6;
    spiky[90] = 2e6;
    fixture::Write(scratch.In("b, \"odd\".sgy"), fixture::TracesWithPeaks(spiky), 8);
    fixture::WriteFile(scratch.In("notes.txt"), std::string(4000, 'x'));
    fixture::Write(scratch.In("a.sgy"), fixture::TracesWithPeaks(Ramp(120, 3.0)), 8);
    const std::vector<fs::path> inputs = {scratch.In("b, \"odd\".sgy"), scratch.In("notes.txt"), scratch.In("a.sgy")};

    RecordingForm w;
    w.Choose(inputs);
    w.Button()->click();
    auto* table = w.findChild<QTableWidget*>("tableWidget1");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_TRUE(w.findChild<QPushButton*>("button5")->isEnabled());
    // Sorted by the number of traces zeroed, most first: b (2), a (0),
    // then the failed file, which has no figures.
    table->sortItems(4, Qt::DescendingOrder);
    EXPECT_EQ(table->item(0, 0)->text().toStdString(), inputs[0].string());
    EXPECT_EQ(table->item(0, 4)->text(), "2");
    EXPECT_EQ(table->item(0, 5)->data(Qt::DisplayRole).toDouble(), 1.0);
    EXPECT_EQ(table->item(1, 0)->text().toStdString(), inputs[2].string());
    EXPECT_EQ(table->item(2, 0)->text().toStdString(), inputs[1].string());
    EXPECT_TRUE(table->item(2, 2)->text().startsWith("failed: not a SEG-Y file ("));

    QString saved = QString::fromStdString(scratch.Out("session.csv").string());
    w.SetTableDialogHook([&](QString& path) {
        path = saved;
        return true;
    });
    w.findChild<QPushButton*>("button5")->click();
    EXPECT_EQ(w.Status(), "session table saved as " + saved);
    const auto window = fixture::ParseCsv(fixture::ReadFile(scratch.Out("session.csv")));

    fs::create_directories(scratch.Out("batch"));
    std::vector<std::string> args = {"--nav-fix", "-o", scratch.Out("batch").string(), "--summary",
                                     scratch.Out("batch/session.csv").string()};
    for (const auto& in : inputs) args.push_back(in.string());
    const fixture::CleanerResult r = fixture::RunCleaner(scratch.Out("batch"), args, "");
    EXPECT_EQ(r.status, 1) << r.err;
    const auto batch = fixture::ParseCsv(fixture::ReadFile(scratch.Out("batch/session.csv")));

    // In list order, as the batch in input order.
    ASSERT_EQ(window.size(), 4u);
    ASSERT_EQ(batch.size(), window.size());
    for (size_t row = 0; row < window.size(); ++row) {
        ASSERT_EQ(window[row].size(), 10u);
        for (size_t c = 0; c < window[row].size(); ++c) {
            if (row > 0 && c == 1 && !window[row][c].empty()) {
                EXPECT_EQ(fs::path(window[row][c]).filename(), fs::path(batch[row][c]).filename());
                EXPECT_TRUE(fs::exists(window[row][c])) << window[row][c];
                continue;
            }
            EXPECT_EQ(window[row][c], batch[row][c]) << row << " " << c;
        }
    }
    EXPECT_EQ(window[1][0], inputs[0].string());
    EXPECT_EQ(window[1][4], "2");
    EXPECT_EQ(window[1][8], "factor 100 x whole-file median, navigation fix");
    EXPECT_EQ(window[2][1], ""); // the failed file wrote nothing
}

} // namespace

namespace {

void MoveTo(QWidget* viewport, QPointF at, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

void Press(QWidget* viewport, QPointF at, QEvent::Type type) {
    QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &e);
}

void Wheel(QWidget* viewport, QPointF at, int notches) {
    QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &e);
}

// The window on a cleaned file: the pointer over a trace reads its header as
// the input stores it (FFID, channel, source X and Y with the scalar
// applied), its number from 1 beside the chart's index from 0, its peak and
// the threshold; the wheel zooms about the pointer down to a few traces, a
// drag pans, and a click on a zeroed mark centres the view on its trace.
TEST(Form1Run, ZoomPanAndTheReadoutOfTheTraceUnderThePointer) {
    ScratchDir scratch;
    std::vector<double> peaks = Ramp(400, 100.0);
    peaks[250] = 5e6; // zeroed
    std::vector<fixture::Trace> traces = fixture::TracesWithPeaks(peaks, 16);
    for (std::size_t k = 0; k < traces.size(); ++k) {
        traces[k].fieldRecord = 7000 + static_cast<int32_t>(k / 24);
        traces[k].channel = static_cast<int32_t>(k % 24) + 1;
        traces[k].coordinateScalar = k < 200 ? -100 : 10;
        traces[k].sourceX = 45678901 + static_cast<int32_t>(k);
        traces[k].sourceY = -612345 - static_cast<int32_t>(k);
    }
    fixture::Write(scratch.In("line.sgy"), traces, 16);
    RecordingForm w;
    w.Choose({scratch.In("line.sgy")});
    w.resize(1000, 760);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Button()->click();
    PeakChart* chart = w.Chart();
    chart->RepaintNow();
    QWidget* view = chart->viewport();
    const double threshold = chart->Threshold();
    ASSERT_TRUE(std::isfinite(threshold));

    // Each case: the trace pointed at and what the readout says of it.
    struct Case {
        long trace;
        std::string text;
    } cases[] = {
        {37, "trace 38 (index 37)\nFFID 7001, channel 14\nsource X 456789.38, Y -6123.82 (scalar -100)\npeak " +
                 QString::number(peaks[37], 'g', 6).toStdString()},
        {250, "trace 251 (index 250)\nFFID 7010, channel 11\nsource X 456791510, Y -6125950 (scalar 10)\npeak 5e+06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        MoveTo(view, chart->PixelOf(double(c.trace), peaks[static_cast<size_t>(c.trace)]));
        const std::string shown = w.ReadoutText().toStdString();
        EXPECT_EQ(shown, c.text + ", threshold " + QString::number(threshold, 'g', 6).toStdString());
    }
    MoveTo(view, QPointF(2, 2)); // off the plot
    EXPECT_TRUE(w.ReadoutText().isEmpty());

    // Zoomed in about trace 100: it stays under the pointer; down to a few traces.
    EXPECT_FALSE(chart->Zoomed());
    const QPointF at100 = chart->PixelOf(100.0, peaks[100]);
    Wheel(view, at100, 3);
    ASSERT_TRUE(chart->Zoomed());
    EXPECT_LT(chart->LastShown() - chart->FirstShown(), 0.6 * 400);
    EXPECT_NEAR(chart->PixelOf(100.0, peaks[100]).x(), at100.x(), 2.0);
    for (int k = 0; k < 40; ++k) Wheel(view, at100, 1);
    EXPECT_NEAR(chart->LastShown() - chart->FirstShown(), PeakChart::kLeastRange, 1e-9);
    EXPECT_EQ(chart->TraceAt(at100.toPoint()), 100);
    // Every trace of the range is a point of the line.
    EXPECT_GE(chart->Series()->count(), 8);

    // A drag to the left shows later traces.
    const double before = chart->FirstShown();
    Press(view, at100, QEvent::MouseButtonPress);
    MoveTo(view, at100 - QPointF(200, 0), Qt::LeftButton);
    Press(view, at100 - QPointF(200, 0), QEvent::MouseButtonRelease);
    EXPECT_GT(chart->FirstShown(), before);

    // Another factor previews the same file: the zoom stays.
    const double zoomedFirst = chart->FirstShown();
    w.findChild<QDoubleSpinBox*>("numericUpDown1")->setValue(50.0);
    EXPECT_TRUE(chart->Zoomed());
    EXPECT_EQ(chart->FirstShown(), zoomedFirst);
    w.findChild<QDoubleSpinBox*>("numericUpDown1")->setValue(100.0);

    // Out to the whole line, then a click on the zeroed mark centres on it.
    for (int k = 0; k < 60; ++k) Wheel(view, at100, -1);
    EXPECT_FALSE(chart->Zoomed());
    const QPointF mark = chart->PixelOf(250.0, peaks[250]);
    Press(view, mark, QEvent::MouseButtonPress);
    Press(view, mark, QEvent::MouseButtonRelease);
    ASSERT_TRUE(chart->Zoomed());
    EXPECT_NEAR((chart->FirstShown() + chart->LastShown()) / 2.0, 250.0, 1e-9);
}

} // namespace

namespace {

// The largest and the smallest value of the grid's columns that show trace
// `trace` of a whole line of `traces`.
std::pair<float, float> ColumnExtremes(const SectionGrid& g, int64_t trace, int64_t traces) {
    const SectionColumns columns{traces, g.width};
    float low = 0.0f, high = 0.0f;
    for (int64_t c = columns.FirstColumn(trace); c < columns.EndColumn(trace); ++c)
        for (int r = 0; r < g.height; ++r) {
            const float v = g.At(static_cast<int>(c), r);
            if (std::isnan(v)) continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    return {low, high};
}

// Under a running median the readout gives the trace's own threshold, the
// one the run compared its peak with, even on a line long enough that the
// chart keeps several traces to a column (whose thresholds it draws as a
// span): here each trace's window median differs from its neighbours'. The
// same for a file cleaned earlier in the session, whose peaks the window no
// longer holds (they are read again from the file).
TEST(Form1Run, TheReadoutGivesEachTracesOwnRunningThreshold) {
    ScratchDir scratch;
    std::vector<double> peaks(6000);
    for (std::size_t k = 0; k < peaks.size(); ++k) peaks[k] = 100.0 + double(k % 7) * 50.0 + double(k) * 0.01;
    fixture::Write(scratch.In("line.sgy"), fixture::TracesWithPeaks(peaks, 8), 8);
    fixture::Write(scratch.In("later.sgy"), fixture::TracesWithPeaks(Ramp(40, 3.0), 8), 8);
    // The threshold of trace k worked out here: its window of 5 (cut at the
    // line's ends) sorted, the one at n / 2, times the factor 100.
    auto own = [&](long k) {
        const long first = std::max(0L, k - 2), last = std::min(long(peaks.size()) - 1, k + 2);
        std::vector<double> window(peaks.begin() + first, peaks.begin() + last + 1);
        std::sort(window.begin(), window.end());
        return window[window.size() / 2] * 100.0;
    };
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a file cleaned earlier" : "the file just cleaned");
        RecordingForm w;
        w.findChild<QComboBox*>("comboBox1")->setCurrentIndex(1); // running median
        w.findChild<QSpinBox*>("numericUpDown2")->setValue(5);
        if (earlier) {
            w.Choose({scratch.In("line.sgy"), scratch.In("later.sgy")});
        } else {
            w.Choose({scratch.In("line.sgy")});
        }
        w.resize(1000, 760);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.Button()->click();
        w.List()->setCurrentRow(0);
        PeakChart* chart = w.Chart();
        chart->RepaintNow();
        ASSERT_EQ(chart->Shown().traces, long(peaks.size()));
        ASSERT_FALSE(chart->Shown().thresholdCurve.empty());
        int checked = 0;
        for (long k : {20L, 1234L, 3001L, 4567L, 5980L}) {
            SCOPED_TRACE(k);
            MoveTo(chart->viewport(), chart->PixelOf(double(k), peaks[static_cast<size_t>(k)]));
            const std::string shown = w.ReadoutText().toStdString();
            // The pixel may stand for a neighbour of k: the readout names its trace.
            const auto at = shown.find("(index ");
            ASSERT_NE(at, std::string::npos) << shown;
            const long index = std::stol(shown.substr(at + 7));
            const auto said = shown.find("threshold ");
            ASSERT_NE(said, std::string::npos) << shown;
            EXPECT_EQ(shown.substr(said + 10), QString::number(own(index), 'g', 6).toStdString()) << shown;
            ++checked;
        }
        EXPECT_EQ(checked, 5);
    }
}

// The selected file's section: the whole line at first, before cleaning;
// each trace's samples where they are (a spike trace's column holds its
// spike, never averaged away); after cleaning, the output as written, the
// zeroed trace all zero; the grid is the pane's size, whatever the file's.
// Zooming the section zooms the chart to the same traces, and the other way.
TEST(Form1Run, TheSectionShowsTheSelectedFileBeforeAndAfter) {
    ScratchDir scratch;
    std::vector<double> peaks = Ramp(60, 100.0);
    peaks[20] = 5e6;
    fixture::Write(scratch.In("line.sgy"), fixture::TracesWithPeaks(peaks, 16), 16);
    RecordingForm w;
    w.Choose({scratch.In("line.sgy")});
    w.resize(1000, 760);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Button()->click();
    auto* pane = w.findChild<SectionPane*>("sectionView1");
    ASSERT_NE(pane, nullptr);
    auto ready = [&] { return pane->Grid() != nullptr && !pane->Reducing(); };
    ASSERT_TRUE(QTest::qWaitFor(ready, 10000));

    const SectionGrid& before = *pane->Grid();
    EXPECT_EQ(before.width, static_cast<int>(std::ceil(pane->PlotRect().width() * pane->devicePixelRatioF())));
    EXPECT_EQ(before.height, static_cast<int>(std::ceil(pane->PlotRect().height() * pane->devicePixelRatioF())));
    EXPECT_EQ(before.axes.firstTrace, 0);
    EXPECT_EQ(before.axes.endTrace, 60);
    EXPECT_EQ(pane->Extent().unit, SectionUnit::Milliseconds);
    EXPECT_EQ(pane->Extent().bottom, 16.0); // 16 samples of 1 ms
    // Each trace's wavelet: -peak at its middle sample, half and a quarter
    // of it beside.
    for (int64_t k : {3, 20, 59}) {
        SCOPED_TRACE(k);
        const auto [low, high] = ColumnExtremes(before, k, 60);
        EXPECT_EQ(low, static_cast<float>(-peaks[static_cast<size_t>(k)]));
        EXPECT_EQ(high, static_cast<float>(0.5 * peaks[static_cast<size_t>(k)]));
    }

    // After cleaning: the output, the spike trace zeroed, the others kept.
    pane->ShowAfter(true);
    ASSERT_TRUE(QTest::qWaitFor(ready, 10000));
    const SectionGrid& after = *pane->Grid();
    EXPECT_EQ(ColumnExtremes(after, 20, 60), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(ColumnExtremes(after, 3, 60).first, static_cast<float>(-peaks[3]));

    // The wheel on the section zooms the chart to its traces.
    const QRect plot = pane->PlotRect();
    QWheelEvent in(QPointF(plot.center()), pane->mapToGlobal(QPointF(plot.center())), QPoint(), QPoint(0, 360),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pane, &in);
    EXPECT_LT(pane->LastShown() - pane->FirstShown(), 59.0);
    ASSERT_TRUE(w.Chart()->Zoomed());
    EXPECT_NEAR(w.Chart()->FirstShown(), pane->FirstShown(), 1e-9);
    EXPECT_NEAR(w.Chart()->LastShown(), pane->LastShown(), 1e-9);
    ASSERT_TRUE(QTest::qWaitFor(ready, 10000));
    EXPECT_EQ(pane->Grid()->axes.firstTrace, static_cast<int64_t>(std::floor(pane->FirstShown())));
    EXPECT_LT(pane->Grid()->axes.endTrace - pane->Grid()->axes.firstTrace, 60);

    // And the chart's wheel the section's.
    QWidget* view = w.Chart()->viewport();
    const QPointF at = w.Chart()->PixelOf(30.0, peaks[30]);
    QWheelEvent chartIn(at, view->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &chartIn);
    EXPECT_NEAR(pane->FirstShown(), w.Chart()->FirstShown(), 1e-9);
    EXPECT_NEAR(pane->LastShown(), w.Chart()->LastShown(), 1e-9);
}

} // namespace
