// Sondrel's start-up: the main window and its event loop. The program takes
// no arguments; whatever it is given is ignored, toolkit options included.
#include <QApplication>

#include "app/window/Form1.h"

int main(int argc, char* argv[]) {
    char fallbackName[] = "sondrel";
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    QApplication app(toolkitArgc, toolkitArgv);

    Sondrel::Form1 form;
    form.show();
    QApplication::exec();
    return 0;
}
