#include <gtest/gtest.h>

#include "KelmoraApplication.h"

// Widgets need one application object for the whole run; the program's own, so that a failure
// raised inside an event reaches the central handler as it does in the program. The offscreen
// platform keeps it headless.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    KelmoraApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
