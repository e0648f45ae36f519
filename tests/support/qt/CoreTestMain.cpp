#include <gtest/gtest.h>

#include <QCoreApplication>

// Shared main of the model tests: an event loop for the transfers, and nothing that needs a
// display, so a widget that creeps into the model fails to link here.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
