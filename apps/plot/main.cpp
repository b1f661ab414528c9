// SPDX-License-Identifier: GPL-3.0-or-later
// sondrel-plot: draws one file's peaks chart as a PNG picture, for
// sondrel-clean --plot, with the chart the window shows.
//
//   sondrel-plot NAME < series > picture.png
//
// Standard input holds the file's PeakSeries in its text form (the cleaner
// passes the series, never the peaks); NAME is the file's name for the
// title. The PNG goes to standard output, which the cleaner points at the
// unnamed file that becomes DIR/<name>_peaks.png once the picture is whole.
// Qt runs on its offscreen platform, set here whatever the environment says,
// so no display is ever needed. Exit status: 0 drawn, 1 not, 2 usage.
#include <QApplication>
#include <QFile>
#include <QString>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

#include "chart/ChartPicture.h"
#include "run/PeakSeries.h"

namespace {

int Failed(const char* why) {
    std::fprintf(stderr, "sondrel-plot: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sondrel-plot NAME < series > picture.png\n");
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const std::optional<sondrel::PeakSeries> series = sondrel::PeakSeries::Parse(text);
    if (!series) return Failed("standard input is not a peak series");

    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform's remarks (no display to size windows for, no runtime
    // folder) are not the user's business; what fails is said below.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "sondrel-plot: %s\n", qPrintable(message));
    });
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    sondrel::ChartPicture picture(*series, sondrel::ChartTitle(QString::fromLocal8Bit(argv[1]), *series));
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        return Failed("standard output cannot be written");
    }
    if (!picture.WritePng(out) || !out.flush()) return Failed("the picture cannot be written to standard output");
    return 0;
}
