#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// Shared main of the Qt-side tests: widgets need an application, and test discovery runs
// the binary without a display.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
