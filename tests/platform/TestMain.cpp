#include <gtest/gtest.h>

#include <QCoreApplication>

// Timers and the change notification need an event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
