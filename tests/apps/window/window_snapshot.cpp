// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the window to PNG files the way a user would see it: as it opens,
// after a run on a generated file of 20000 traces with spikes, a dead
// stretch and an unreadable companion file, with a million peaks charted,
// and as a QC workbench: a survey line of 100000 traces with 1 % spikes and
// a gather whose warning is selected, the first file selected again, the
// Change... menu open, the outputs beside each input, and the chart saved as
// a picture. Run it on a real display (e.g. Xvfb) or offscreen:
//   window_snapshot <output directory>
// The generated files and the cleaned output go to a scratch directory
// inside the output directory.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>

#include "apps/window/PeakFiles.h"
#include "window/Form1.h"
#include "window/SectionPane.h"

using namespace sondrel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_snapshot <output directory>\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    const std::filesystem::path scratch = out / "snapshot-files";
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);

    std::mt19937 rng(11);
    std::lognormal_distribution<double> amplitude(std::log(2000.0), 0.35);
    std::vector<double> peaks(20000);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        peaks[i] = amplitude(rng) * (1.0 + 0.5 * std::sin(double(i) / 1500.0));
        if (i % 2473 == 1000) peaks[i] *= 800.0;     // spikes
        if (i >= 12000 && i < 12150) peaks[i] = 0.0; // a dead stretch
    }
    const auto line = scratch / "line07.sgy";
    fixture::Write(line, fixture::TracesWithPeaks(peaks, 64), 64);
    const auto junk = scratch / "notes.txt";
    std::FILE* f = std::fopen(junk.c_str(), "w");
    std::fputs("not seismic\n", f);
    std::fclose(f);

    sondrel::Form1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "window_snapshot: the window did not show\n");
    QTest::qWait(200);
    form.grab().save(QString::fromStdString((out / "window-start.png").string()));

    // The Open dialog as it first comes up, then cancelled.
    if (auto* dialog = form.findChild<QFileDialog*>(QStringLiteral("openFileDialog1"))) {
        dialog->setDirectory(QString::fromStdString(scratch.string()));
        dialog->open();
        QTest::qWait(300);
        dialog->grab().save(QString::fromStdString((out / "open-dialog.png").string()));
        dialog->reject();
    }

    form.SetOpenDialogHook([&](std::vector<std::string>& paths) {
        paths = {junk.string(), line.string()};
        return true;
    });
    form.button1_Click();
    QTest::qWait(200);
    form.grab().save(QString::fromStdString((out / "window-after-run.png").string()));
    if (QScreen* screen = form.screen())
        screen->grabWindow(0).save(QString::fromStdString((out / "screen-after-run.png").string()));

    // A QC session: a survey line of 100000 traces with 1 % spikes over a
    // slow gain change, and a gather whose far traces are loud enough for
    // the cut to take them (the mass-edit warning).
    std::vector<double> survey(100'000);
    std::uniform_real_distribution<double> spikeSize(300.0, 3000.0);
    for (std::size_t i = 0; i < survey.size(); ++i) {
        survey[i] = amplitude(rng) * (1.0 + 0.6 * std::sin(double(i) / 9000.0));
        if (i % 100 == 37) survey[i] *= spikeSize(rng);
    }
    const auto surveyLine = scratch / "survey_line12.sgy";
    fixture::Write(surveyLine, fixture::TracesWithPeaks(survey, 16), 16);
    std::vector<double> gather(916);
    for (std::size_t i = 0; i < gather.size(); ++i) {
        gather[i] = amplitude(rng) * std::pow(10.0, 4.7 * double(i % 229) / 229.0);
    }
    const auto gatherFile = scratch / "shot_gather_0412.sgy";
    fixture::Write(gatherFile, fixture::TracesWithPeaks(gather, 16), 16);
    form.SetOpenDialogHook([&](std::vector<std::string>& paths) {
        paths = {surveyLine.string(), gatherFile.string()};
        return true;
    });
    form.button1_Click();
    QTest::qWait(200);
    form.grab().save(QString::fromStdString((out / "window-qc-warning.png").string()));
    auto* list = form.findChild<QListWidget*>(QStringLiteral("listBox1"));
    list->setCurrentRow(list->count() - 2); // the survey line
    QTest::qWait(100);
    form.grab().save(QString::fromStdString((out / "window-qc-survey.png").string()));
    list->setCurrentRow(1); // the first run's line
    QTest::qWait(100);
    form.grab().save(QString::fromStdString((out / "window-selected-first.png").string()));

    // The gather previewed with a running median of 51 traces, then its
    // preview read again for the first run's line.
    list->setCurrentRow(list->count() - 1, QItemSelectionModel::ClearAndSelect);
    if (auto* median = form.findChild<QComboBox*>(QStringLiteral("comboBox1"))) median->setCurrentIndex(1);
    QTest::qWait(100);
    form.grab().save(QString::fromStdString((out / "window-preview-gather.png").string()));
    list->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    for (int i = 0; i < 500 && form.ReadingPeaks(); ++i) QTest::qWait(10);
    QTest::qWait(100);
    form.grab().save(QString::fromStdString((out / "window-preview-read-again.png").string()));
    if (auto* median = form.findChild<QComboBox*>(QStringLiteral("comboBox1"))) median->setCurrentIndex(0);

    // The chart as saved, the survey line's.
    list->setCurrentRow(list->count() - 2);
    QString error;
    if (!form.SaveChart(QString::fromStdString((out / "chart-saved.png").string()), error))
        std::fprintf(stderr, "window_snapshot: chart not saved: %s\n", qPrintable(error));
    form.SaveChart(QString::fromStdString((out / "chart-saved.svg").string()), error);

    // Change...'s menu, open, over the window.
    auto* change = form.findChild<QPushButton*>(QStringLiteral("button2"));
    QTimer::singleShot(300, [&] {
        if (QScreen* screen = form.screen())
            screen->grabWindow(0).save(QString::fromStdString((out / "screen-change-menu.png").string()));
        change->menu()->close();
    });
    change->showMenu();
    form.ChooseBesideEachInput();
    form.button1_Click();
    QTest::qWait(200);
    form.grab().save(QString::fromStdString((out / "window-beside-input.png").string()));

    // A million traces, charted as a run would: drifting peaks, three single
    // spikes, one infinite peak and a single dead trace.
    std::vector<double> million(1'000'000);
    for (std::size_t i = 0; i < million.size(); ++i)
        million[i] = amplitude(rng) * (1.0 + 0.8 * std::sin(double(i) / 90000.0));
    million[150'000] *= 5000.0;
    million[500'000] *= 300.0;
    million[800'000] = std::numeric_limits<double>::infinity();
    million[900'001] *= 1e4;
    million[650'000] = 0.0;
    form.SuspendChart();
    form.ReplaceChartPoints(PeakStore::Of(million));
    {
        std::vector<double> sorted = million;
        std::nth_element(sorted.begin(), sorted.begin() + 500'000, sorted.end());
        form.SetChartThreshold(sorted[500'000] * 100.0); // where a run would cut
    }
    form.ResumeChart();
    form.RefreshChart();
    QTest::qWait(100);
    form.grab().save(QString::fromStdString((out / "window-million-peaks.png").string()));

    // A sub-bottom profiler line, as the README shows it: a seabed that
    // undulates, layers under it, a little noise, and a dozen traces hit by
    // electrical spikes; cleaned, selected, its section whole, then zoomed
    // onto a spike, before and after.
    {
        constexpr int kTraces = 2400, kSamples = 400;
        constexpr double kIntervalMs = 0.25;
        std::normal_distribution<double> noise(0.0, 40.0);
        std::vector<fixture::Trace> traces(kTraces);
        const auto ricker = [](double t, double f) {
            const double a = M_PI * f * t;
            return (1.0 - 2.0 * a * a) * std::exp(-a * a);
        };
        std::vector<int> spiky;
        for (int k = 97; k < kTraces; k += 211) spiky.push_back(k);
        for (int k = 0; k < kTraces; ++k) {
            fixture::Trace& t = traces[static_cast<std::size_t>(k)];
            t.samples.assign(kSamples, 0.0f);
            t.fieldRecord = 3000 + k;
            t.channel = 1;
            t.coordinateScalar = -100;
            t.sourceX = 50123456 + 120 * k;
            t.sourceY = 612345678 - 35 * k;
            const double seabed = 30.0 + 8.0 * std::sin(k / 380.0) + 2.0 * std::sin(k / 53.0);
            const double layers[][2] = {{0.0, 9000.0},
                                        {4.5, 3200.0},
                                        {9.0 + 2.0 * std::sin(k / 500.0), 2600.0},
                                        {17.0 + 3.0 * std::cos(k / 700.0), 1800.0},
                                        {29.0, 1200.0}};
            for (int j = 0; j < kSamples; ++j) {
                const double time = j * kIntervalMs;
                double v = noise(rng);
                for (const auto& layer : layers) v += layer[1] * ricker((time - seabed - layer[0]) / 1000.0, 1500.0);
                t.samples[static_cast<std::size_t>(j)] = static_cast<float>(v);
            }
        }
        for (int k : spiky) {
            auto& samples = traces[static_cast<std::size_t>(k)].samples;
            for (int j = 40; j < kSamples; j += 37) samples[static_cast<std::size_t>(j)] = (j % 2 ? 1 : -1) * 4.0e6f;
        }
        const auto sbp = scratch / "sbp_line03.sgy";
        fixture::Write(sbp, traces, kSamples, static_cast<uint16_t>(kIntervalMs * 1000));
        form.ChooseStartFolder();
        form.resize(960, 690);
        form.SetOpenDialogHook([&](std::vector<std::string>& paths) {
            paths = {sbp.string()};
            return true;
        });
        form.button1_Click();
        list->setCurrentRow(list->count() - 1, QItemSelectionModel::ClearAndSelect);
        auto* pane = form.findChild<SectionPane*>(QStringLiteral("sectionView1"));
        const auto settle = [&] {
            for (int i = 0; i < 1000 && pane != nullptr && (pane->Reducing() || pane->Grid() == nullptr); ++i)
                QTest::qWait(10);
            QTest::qWait(100);
        };
        settle();
        form.grab().save(QString::fromStdString((out / "window-section.png").string()));
        form.CentreOn(spiky[5]);
        settle();
        form.grab().save(QString::fromStdString((out / "window-section-zoomed.png").string()));
        if (pane != nullptr) pane->ShowAfter(true);
        settle();
        form.grab().save(QString::fromStdString((out / "window-section-after.png").string()));
        if (pane != nullptr) pane->ShowAfter(false);
    }

    // Enlarged: the list, the details and the chart take the room.
    form.resize(1400, 1000);
    QTest::qWait(200);
    form.grab().save(QString::fromStdString((out / "window-enlarged.png").string()));
    return 0;
}
