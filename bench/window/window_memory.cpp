// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a user drives it through one line, for its peak resident
// memory (window_memory.sh runs this under /usr/bin/time): the line opened
// and cleaned, its section shown whole, then zoomed through at three scales
// (a tenth of the line, a hundredth, and a trace a pixel) at ten places
// along it, before and after cleaning. Every picture is waited for, so each
// reduction runs to its end. Prints the seconds to the first whole-line
// section after the run and to each zoom's picture.
//
// usage: bench_window_memory FILE      (QT_QPA_PLATFORM=offscreen, or a display)
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "window/Form1.h"
#include "window/SectionPane.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: bench_window_memory FILE\n", stderr);
        return 2;
    }
    const std::string file = argv[1];
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    sondrel::Form1 form;
    form.resize(1366, 740);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;

    form.OpenFiles({file});
    if (!QTest::qWaitFor([&] { return !form.RunInProgress(); }, 3600 * 1000)) return 1;
    auto* pane = form.findChild<sondrel::SectionPane*>("sectionView1");
    if (pane == nullptr) return 1;
    auto ready = [&] { return pane->Grid() != nullptr && !pane->Reducing(); };
    QElapsedTimer clock;
    clock.start();
    if (!QTest::qWaitFor(ready, 3600 * 1000)) return 1;
    std::printf("first_image %.3f\n", clock.nsecsElapsed() / 1e9);
    const double traces = static_cast<double>(pane->Extent().traces);
    const double pixels = std::max(1, pane->PlotRect().width());
    for (bool after : {false, true}) {
        pane->ShowAfter(after);
        if (!QTest::qWaitFor(ready, 3600 * 1000)) return 1;
        for (double span : {traces / 10.0, traces / 100.0, pixels}) {
            span = std::min(span, traces);
            double slowest = 0.0;
            for (int k = 0; k < 10; ++k) {
                const double first = (traces - span) * k / 9.0;
                clock.restart();
                pane->SetTraceRange(first, first + span - 1.0);
                if (!QTest::qWaitFor(ready, 3600 * 1000)) return 1;
                slowest = std::max(slowest, clock.nsecsElapsed() / 1e9);
            }
            std::printf("zoom %s %.0f traces: slowest %.3f s\n", after ? "after" : "before", span, slowest);
        }
    }
    if (pane->Grid() == nullptr || !pane->Grid()->Complete()) {
        std::fputs("the last section did not complete\n", stderr);
        return 1;
    }
    return 0;
}
