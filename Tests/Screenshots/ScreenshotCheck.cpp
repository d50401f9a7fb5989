#include "Tests/Screenshots/ScreenshotCheck.h"

#include "Application/UI/ViewWidgets.h"

#include <QtCore/QDir>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

extern char** environ;

// The toolkit's X11 platform keeps a message-bus connection buffer until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace corvaline::testing {

namespace {

// Xvfb on the first free display it finds, for the life of the test executable.
class VirtualDisplay final {
public:
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    // The display's name (":N"), or the reason it did not start.
    bool start(std::string& display, std::string& reason) {
        int fds[2];
        if (pipe(fds) != 0) {
            reason = "no pipe for Xvfb";
            return false;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string size = std::to_string(ScreenshotCheck::screenWidth) + "x" +
                                 std::to_string(ScreenshotCheck::screenHeight) + "x24";
        const std::string fd = std::to_string(fds[1]);
        const char* arguments[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
                                   "-dpi", "96", "-noreset", nullptr};
        const int spawned = posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(arguments), environ);
        close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            close(fds[0]);
            reason = "Xvfb could not be run (is the xvfb package installed?)";
            return false;
        }
        // Xvfb writes the display number once it accepts clients.
        std::string number;
        pollfd ready{.fd = fds[0], .events = POLLIN, .revents = 0};
        while (poll(&ready, 1, 15'000) > 0) {
            char buffer[16];
            const ssize_t count = read(fds[0], buffer, sizeof buffer);
            if (count <= 0) break;
            number.append(buffer, static_cast<std::size_t>(count));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        number.erase(std::remove(number.begin(), number.end(), '\n'), number.end());
        if (number.empty()) {
            reason = "Xvfb did not start a display";
            return false;
        }
        display = ":" + number;
        return true;
    }

private:
    pid_t pid_ = -1;
};

class ScreenshotEnvironment final : public ::testing::Environment {
public:
    static ScreenshotEnvironment* shared;

    void SetUp() override {
        std::string display;
        std::string reason;
        if (!display_.start(display, reason)) {
            unavailable_ = reason;
            return;
        }
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        setenv("QT_FONT_DPI", "96", 1);
        unsetenv("QT_QPA_PLATFORMTHEME");
        unsetenv("QT_STYLE_OVERRIDE");
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(QApplication::style()->standardPalette());
        QFont font("DejaVu Sans");
        font.setPixelSize(13);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setStyleStrategy(QFont::NoSubpixelAntialias);
        QApplication::setFont(font);
        // A caret that does not blink draws the same in every image.
        QApplication::setCursorFlashTime(0);
        // Every image shows the final state of a change.
        views::setAnimationsEnabled(false);
        unavailable_.reset();
    }

    void TearDown() override { application_.reset(); }

    std::optional<std::string> unavailable_ = std::string("the display was not set up");

private:
    int argc_ = 1;
    char name_[32] = "CorvalineScreenshotTests";
    char* argv_[2] = {name_, nullptr};
    VirtualDisplay display_;
    std::unique_ptr<QApplication> application_;
};

ScreenshotEnvironment* ScreenshotEnvironment::shared = [] {
    auto* environment = new ScreenshotEnvironment;
    ::testing::AddGlobalTestEnvironment(environment);
    return environment;
}();

bool updating() {
    const char* update = std::getenv("CORVALINE_UPDATE_SCREENSHOTS");
    return update && std::string(update) == "1";
}

}  // namespace

const std::optional<std::string>& ScreenshotCheck::unavailableReason() {
    if (ScreenshotEnvironment::shared->unavailable_) return ScreenshotEnvironment::shared->unavailable_;
    static const std::optional<std::string> none;
    return none;
}

void ScreenshotCheck::requireDisplay() {
    if (const auto& reason = unavailableReason()) {
        if (std::getenv("CI")) FAIL() << "the screenshot checks need Xvfb under CI: " << *reason;
        GTEST_SKIP() << "no virtual display, screenshot checks skipped: " << *reason;
    }
}

QImage ScreenshotCheck::grab(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

void ScreenshotCheck::expectMatchesGolden(QWidget& window, const std::string& name) {
    const QImage actual = grab(window);
    const QString golden = QString::fromStdString(std::string(CORVALINE_FIXTURES_DIR) + "/Screenshots/" + name + ".png");
    if (updating()) {
        ASSERT_TRUE(actual.save(golden, "PNG")) << golden.toStdString();
        return;
    }
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
    QDir().mkpath("Screenshots");
    const QString actualPath = QDir("Screenshots").absoluteFilePath(QString::fromStdString(name + ".actual.png"));
    if (expected.isNull() || expected.size() != actual.size()) {
        actual.save(actualPath, "PNG");
        ADD_FAILURE() << name << ": the golden " << golden.toStdString() << " is missing or of another size; the actual image is "
                      << actualPath.toStdString();
        return;
    }
    QImage difference(actual.size(), QImage::Format_RGB32);
    difference.fill(Qt::black);
    long differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int delta = std::max({std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                                        std::abs(qBlue(a[x]) - qBlue(e[x]))});
            if (delta > channelTolerance) {
                ++differing;
                difference.setPixel(x, y, qRgb(255, 0, 0));
            }
        }
    }
    const double fraction = static_cast<double>(differing) / (static_cast<double>(actual.width()) * actual.height());
    if (fraction > differingPixelFraction) {
        actual.save(actualPath, "PNG");
        const QString differencePath = QDir("Screenshots").absoluteFilePath(QString::fromStdString(name + ".difference.png"));
        difference.save(differencePath, "PNG");
        ADD_FAILURE() << name << ": " << differing << " pixels (" << fraction * 100 << "%) differ from "
                      << golden.toStdString() << "; the actual image is " << actualPath.toStdString()
                      << " and the difference " << differencePath.toStdString();
    }
}

}  // namespace corvaline::testing
