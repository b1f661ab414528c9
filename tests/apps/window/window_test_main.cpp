// SPDX-License-Identifier: GPL-3.0-or-later
// One QApplication for all window tests. Without a display the tests use
// Qt's offscreen platform (CTest sets it too; test discovery runs without
// CTest's environment).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
