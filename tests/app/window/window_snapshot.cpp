// Renders the window to PNG files the way a user would see it: as it opens,
// and after a run on a generated file of 20000 traces with spikes, a dead
// stretch and an unreadable companion file. Run it on a real display
// (e.g. Xvfb) or offscreen:
//   window_snapshot <output directory>
// The generated files and the cleaned output go to a scratch directory
// inside the output directory.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "app/window/Form1.h"
#include "app/window/SegyFixture.h"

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
        if (i % 2473 == 1000) peaks[i] *= 800.0; // spikes
        if (i >= 12000 && i < 12150) peaks[i] = 0.0; // a dead stretch
    }
    const auto line = scratch / "line07.sgy";
    fixture::Write(line, fixture::TracesWithPeaks(peaks, 64), 64);
    const auto junk = scratch / "notes.txt";
    std::FILE* f = std::fopen(junk.c_str(), "w");
    std::fputs("not seismic\n", f);
    std::fclose(f);

    Sondrel::Form1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "window_snapshot: the window did not show\n");
    QTest::qWait(200);
    form.grab().save(QString::fromStdString((out / "window-start.png").string()));

    form.SetOpenDialogHook([&](std::vector<std::string>& paths) {
        paths = {junk.string(), line.string()};
        return true;
    });
    form.button1_Click();
    QTest::qWait(200);
    form.grab().save(QString::fromStdString((out / "window-after-run.png").string()));
    if (QScreen* screen = form.screen())
        screen->grabWindow(0).save(QString::fromStdString((out / "screen-after-run.png").string()));
    return 0;
}
