// SPDX-License-Identifier: GPL-3.0-or-later
// How the window steers what is zeroed: the factor and the median a run
// takes when it starts, a preview of other settings for the selected file
// (from the peaks the window holds, or read again on a worker thread), and
// Clean again, which writes it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "apps/window/PeakFiles.h"
#include "apps/window/RecordingForm.h"
#include "chart/PeakChart.h"
#include "run/PeakSeries.h"
#include "window/Form1.h"

using namespace sondrel;

namespace {

namespace fs = std::filesystem;
using window_test::RecordingForm;
using window_test::ScratchDir;

// A line whose gain rises 10^5 along it, with spikes of 1000 x the level
// there: the whole file's median cuts the loud end too, a running median of
// 21 traces only the spikes.
struct RampLine {
    std::vector<double> peaks;
    std::set<std::size_t> spikes; // 0-based
};
RampLine GainRamp(std::size_t n, std::set<std::size_t> spikes) {
    RampLine l{{}, spikes};
    for (std::size_t i = 0; i < n; ++i) {
        const double level = std::pow(10.0, 5.0 * double(i) / double(n)) * (1.0 + 0.1 * double(i % 5));
        l.peaks.push_back(spikes.contains(i) ? level * 1000.0 : level);
    }
    return l;
}

// The traces of an output that are all zero, 0-based.
std::set<std::size_t> ZeroedIn(const fs::path& output) {
    std::set<std::size_t> zeroed;
    const auto traces = fixture::Read(output);
    for (std::size_t i = 0; i < traces.size(); ++i)
        if (fixture::Peak(traces[i]) == 0.0) zeroed.insert(i);
    return zeroed;
}

std::set<std::size_t> Marked(const PeakSeries& s) {
    std::set<std::size_t> marked;
    for (const PeakPoint& p : s.zeroed) marked.insert(static_cast<std::size_t>(p.trace));
    return marked;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Controls {
    explicit Controls(const Form1& w)
        : factor(w.findChild<QDoubleSpinBox*>("numericUpDown1")), median(w.findChild<QComboBox*>("comboBox1")),
          window(w.findChild<QSpinBox*>("numericUpDown2")), again(w.findChild<QPushButton*>("button4")),
          details(w.findChild<QPlainTextEdit*>("textBox1")) {}
    void Running(int n) {
        median->setCurrentIndex(1);
        window->setValue(n);
    }
    QString FirstLine() const { return details->toPlainText().section('\n', 0, 0); }
    QDoubleSpinBox* factor;
    QComboBox* median;
    QSpinBox* window;
    QPushButton* again;
    QPlainTextEdit* details;
};

void WaitForPeaks(const Form1& w) {
    for (int i = 0; i < 1000 && w.ReadingPeaks(); ++i) QTest::qWait(10);
    EXPECT_FALSE(w.ReadingPeaks());
}

// The run takes the factor and the median when it starts; changing them
// halfway changes nothing of it. Its entries say which rule they were
// cleaned by.
TEST(Form1Settings, ARunKeepsTheFactorAndMedianItStartedWith) {
    ScratchDir scratch;
    const RampLine line = GainRamp(600, {3, 100, 101, 450, 599});
    fixture::Write(scratch.In("ramp.sgy"), fixture::TracesWithPeaks(line.peaks), 16);
    RecordingForm w;
    Controls c(w);
    c.Running(21);
    EXPECT_TRUE(c.window->isEnabled());
    w.onPump = [&] {
        c.factor->setValue(2.0);
        c.median->setCurrentIndex(0);
    };
    w.Choose({scratch.In("ramp.sgy")});
    w.Button()->click();
    w.onPump = nullptr;

    EXPECT_EQ(ZeroedIn(scratch.Out("ramp_cln.sgy")), line.spikes);
    EXPECT_TRUE(w.List()->item(0)->text().endsWith(
        "[5 of 600 traces zeroed, factor 100 \u00d7 the running median of 21 traces]"))
        << w.List()->item(0)->text().toStdString();
    EXPECT_TRUE(w.List()->item(0)->toolTip().contains(
        "\n5 of 600 traces zeroed by factor 100 \u00d7 the running median of 21 traces (whole-file median peak "))
        << w.List()->item(0)->toolTip().toStdString();
    EXPECT_EQ(w.EditSettings().thresholdFactor, 2.0); // what was set stands for the next run
    EXPECT_EQ(w.EditSettings().runningMedian, 0u);
    EXPECT_FALSE(c.window->isEnabled());
}

// Changing the settings redraws the selected file as they would clean it,
// with how many traces would go, and writes nothing; its own settings bring
// its own chart and entry back.
TEST(Form1Settings, ChangingTheSettingsPreviewsTheSelectedFile) {
    ScratchDir scratch;
    const RampLine line = GainRamp(600, {3, 100, 101, 450, 599});
    fixture::Write(scratch.In("ramp.sgy"), fixture::TracesWithPeaks(line.peaks), 16);
    RecordingForm w;
    Controls c(w);
    w.Choose({scratch.In("ramp.sgy")});
    w.Button()->click();
    const std::set<std::size_t> byWhole = ZeroedIn(scratch.Out("ramp_cln.sgy"));
    ASSERT_GT(byWhole.size(), line.spikes.size() + 20); // the loud end went too
    const std::string output = Bytes(scratch.Out("ramp_cln.sgy"));
    const QString entry = w.List()->item(0)->toolTip();
    ASSERT_EQ(w.List()->currentRow(), 0);

    c.Running(21);
    EXPECT_FALSE(w.ReadingPeaks()); // held since the run
    EXPECT_EQ(Marked(w.Chart()->Shown()), line.spikes);
    EXPECT_FALSE(w.Chart()->Shown().thresholdCurve.empty());
    EXPECT_EQ(c.FirstLine(), QStringLiteral("Preview with factor 100 \u00d7 the running median of 21 traces: 5 of 600 "
                                            "traces would be zeroed (cleaned with factor 100 \u00d7 the whole-file "
                                            "median: %1 zeroed); Clean again to write it")
                                 .arg(byWhole.size()));
    EXPECT_TRUE(w.Chart()->chart()->title().startsWith("<span>Preview: </span>"));

    // A larger factor with the whole file's median.
    c.median->setCurrentIndex(0);
    c.factor->setValue(1e6);
    EXPECT_TRUE(Marked(w.Chart()->Shown()).empty());
    EXPECT_TRUE(c.FirstLine().contains(": 0 of 600 traces would be zeroed")) << c.FirstLine().toStdString();

    // Its own settings again: its own chart and entry.
    c.factor->setValue(100.0);
    EXPECT_EQ(Marked(w.Chart()->Shown()), byWhole);
    EXPECT_EQ(c.details->toPlainText(), entry);

    EXPECT_EQ(Bytes(scratch.Out("ramp_cln.sgy")), output); // nothing was written
    EXPECT_EQ(scratch.Outputs(), (std::vector<std::string>{"ramp_cln.sgy"}));
}

// The window holds one file's peaks; another file's are read again on a
// worker thread for its preview, the window answering meanwhile. A file that
// is gone says so.
TEST(Form1Settings, AnotherFilesPreviewReadsItsPeaksAgain) {
    ScratchDir scratch;
    const RampLine a = GainRamp(600, {10, 300}), b = GainRamp(300, {7});
    fixture::Write(scratch.In("a.sgy"), fixture::TracesWithPeaks(a.peaks), 16);
    fixture::Write(scratch.In("b.sgy"), fixture::TracesWithPeaks(b.peaks), 16);
    RecordingForm w;
    Controls c(w);
    w.Choose({scratch.In("a.sgy"), scratch.In("b.sgy")});
    w.Button()->click();
    const std::size_t held = w.HeldPeakBytes(); // b's alone
    EXPECT_GE(held, 300 * sizeof(float));

    w.List()->setCurrentRow(0);
    c.Running(21);
    EXPECT_TRUE(w.ReadingPeaks());
    EXPECT_TRUE(c.FirstLine().endsWith("reading the file's peaks again...")) << c.FirstLine().toStdString();
    WaitForPeaks(w);
    EXPECT_EQ(Marked(w.Chart()->Shown()), a.spikes);
    EXPECT_TRUE(c.FirstLine().contains(": 2 of 600 traces would be zeroed")) << c.FirstLine().toStdString();
    EXPECT_GE(w.HeldPeakBytes(), 600 * sizeof(float)); // a's now, in b's place
    EXPECT_LT(w.HeldPeakBytes(), 2 * held);

    // b's input is gone: its preview cannot be made, and says why.
    fs::remove(scratch.In("b.sgy"));
    w.List()->setCurrentRow(1);
    WaitForPeaks(w);
    EXPECT_TRUE(c.FirstLine().contains("the file's peaks could not be read again: ")) << c.FirstLine().toStdString();

    // A window closed while it reads stops the reading and waits for it.
    fixture::Write(scratch.In("b.sgy"), fixture::TracesWithPeaks(b.peaks), 16);
    c.window->setValue(31);
    EXPECT_TRUE(w.ReadingPeaks());
}

// Clean again writes the selected files with the settings as they stand,
// in their own entries; the files not selected stay as they were.
TEST(Form1Settings, CleanAgainWritesTheSelectedFilesWithTheNewSettings) {
    ScratchDir scratch;
    const RampLine a = GainRamp(600, {10, 300}), b = GainRamp(300, {7}), d = GainRamp(400, {50});
    fixture::Write(scratch.In("a.sgy"), fixture::TracesWithPeaks(a.peaks), 16);
    fixture::Write(scratch.In("b.sgy"), fixture::TracesWithPeaks(b.peaks), 16);
    fixture::Write(scratch.In("d.sgy"), fixture::TracesWithPeaks(d.peaks), 16);
    RecordingForm w;
    Controls c(w);
    EXPECT_FALSE(c.again->isEnabled()); // nothing selected
    w.Choose({scratch.In("a.sgy"), scratch.In("b.sgy"), scratch.In("d.sgy")});
    w.Button()->click();
    const std::string untouched = Bytes(scratch.Out("b_cln.sgy"));
    ASSERT_NE(ZeroedIn(scratch.Out("a_cln.sgy")), a.spikes);

    w.List()->clearSelection();
    w.List()->item(0)->setSelected(true);
    w.List()->item(2)->setSelected(true);
    EXPECT_TRUE(c.again->isEnabled());
    c.Running(21);
    bool enabledDuringRun = false;
    w.onPump = [&] { enabledDuringRun = enabledDuringRun || c.again->isEnabled(); };
    w.pumps.clear();
    c.again->click();
    w.onPump = nullptr;
    EXPECT_FALSE(w.pumps.empty());
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(c.again->isEnabled());

    EXPECT_EQ(w.List()->count(), 3); // the same entries, cleaned again
    EXPECT_EQ(ZeroedIn(scratch.Out("a_cln.sgy")), a.spikes);
    EXPECT_EQ(ZeroedIn(scratch.Out("d_cln.sgy")), d.spikes);
    EXPECT_EQ(Bytes(scratch.Out("b_cln.sgy")), untouched);
    EXPECT_TRUE(w.List()->item(0)->text().endsWith("[2 of 600 traces zeroed, factor 100 \u00d7 the running median of "
                                                   "21 traces]"))
        << w.List()->item(0)->text().toStdString();
    EXPECT_TRUE(w.List()->item(1)->text().contains("of 300 traces zeroed]")) << w.List()->item(1)->text().toStdString();
    // The file cleaned last is shown as cleaned: its own chart, no preview.
    EXPECT_EQ(w.List()->currentRow(), 2);
    EXPECT_EQ(Marked(w.Chart()->Shown()), d.spikes);
    EXPECT_FALSE(c.FirstLine().startsWith("Preview"));
}

// The running median's window is odd: an even number is taken as the next
// odd one.
TEST(Form1Settings, AnEvenWindowIsTakenAsTheNextOddOne) {
    Form1 w;
    Controls c(w);
    c.Running(20);
    EXPECT_EQ(c.window->value(), 21);
    EXPECT_EQ(w.EditSettings().runningMedian, 21u);
    c.window->setValue(5);
    EXPECT_EQ(w.EditSettings().runningMedian, 5u);
}

} // namespace
