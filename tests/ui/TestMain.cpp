#include <gtest/gtest.h>

#include <QApplication>

// Widgets need one application object for the whole run; a plain one, since the view and the
// dialogs know nothing of the program's central handler. The offscreen platform keeps it headless.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
