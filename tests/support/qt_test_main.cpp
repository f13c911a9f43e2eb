// Test main for the UI-free suites: Qt's serial port and socket objects want a QCoreApplication
// on the main thread and threads that Qt started.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
