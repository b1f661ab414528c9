// SPDX-License-Identifier: GPL-3.0-or-later
// Sondrel's start-up: the main window and its event loop. Every argument is
// a file to clean (as a file manager passes them through the desktop entry);
// the toolkit is given none of them, so a file called "-style" is a file.
// Qt is set through its environment variables instead (QT_QPA_PLATFORM, ...).
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "window/Form1.h"
#include "window/StartArguments.h"

int main(int argc, char* argv[]) {
    const std::vector<std::string> files = sondrel::FilesToOpen(argc, argv);

    // With no display to open and no platform named, Qt would abort the
    // process with a dump of its plugins; say what is wrong instead.
    auto unset = [](const char* name) {
        const char* v = std::getenv(name);
        return v == nullptr || *v == '\0';
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        std::fputs("sondrel: no display to open the window on (DISPLAY is not set); "
                   "sondrel-clean cleans files without one\n",
                   stderr);
        return 1;
    }

    char fallbackName[] = "sondrel";
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    // Lets the desktop match the window to sondrel.desktop (its icon, its name).
    QGuiApplication::setDesktopFileName(QStringLiteral("sondrel"));

    sondrel::Form1 form;
    form.show();
    // Without files the window waits for Open, as it always has.
    if (!files.empty()) form.OpenFiles(files);
    QApplication::exec();
    return 0;
}
