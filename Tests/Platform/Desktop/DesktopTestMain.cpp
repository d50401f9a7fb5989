// The desktop tests run against real toolkit windows and fonts, offscreen: one widget
// application for the whole executable, made before any test runs.

#include <QtWidgets/QApplication>

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a screenshot check may ask for a real display
    QApplication application(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
