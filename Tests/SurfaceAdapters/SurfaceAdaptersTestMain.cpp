// The surface adapter tests draw panels and measure text with real toolkit fonts, offscreen:
// one widget application for the whole executable, made before any test runs.

#include <QtWidgets/QApplication>

#include <gmock/gmock.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
