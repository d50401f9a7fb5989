#include "Platform/Preferences/LoginItem.h"

#include "Platform/Core/AtomicFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace corvaline {

namespace fs = std::filesystem;

std::string_view name(LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::notRegistered: return "notRegistered";
        case LoginItemStatus::enabled: return "enabled";
        case LoginItemStatus::requiresApproval: return "requiresApproval";
        case LoginItemStatus::notFound: return "notFound";
    }
    return "notRegistered";
}

namespace {

fs::path currentExecutable() {
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : executable;
}

// The Exec key's quoting: the path in double quotes, with the characters that keep a meaning
// inside them escaped, and then the value's own escaping of the backslash.
std::string quotedExec(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    // A field code would be expanded by the session's launcher.
    std::string result;
    for (char c : escaped) {
        result += c;
        if (c == '%') result += '%';
    }
    return result;
}

}  // namespace

std::shared_ptr<AutostartLoginItem> AutostartLoginItem::standard() {
    return std::make_shared<AutostartLoginItem>(defaultDirectory(), currentExecutable());
}

fs::path AutostartLoginItem::defaultDirectory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && fs::path(configHome).is_absolute()) return fs::path(configHome) / "autostart";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".config" / "autostart";
}

AutostartLoginItem::AutostartLoginItem(fs::path directory, fs::path executable)
    : entryPath_(std::move(directory) / entryFileName), executable_(std::move(executable)) {}

std::optional<std::string> AutostartLoginItem::entryText(const fs::path& executable) {
    const std::string path = executable.string();
    if (path.empty() || !executable.is_absolute()) return std::nullopt;
    // A line break or a control character would end the key or add keys of its own.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvaline\n"
           "Exec=" + quotedExec(path) + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus AutostartLoginItem::status() const {
    std::ifstream file(entryPath_);
    if (!file) return LoginItemStatus::notRegistered;
    std::string line;
    while (std::getline(file, line)) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

void AutostartLoginItem::register_() {
    std::optional<std::string> text = entryText(executable_);
    if (!text) throw LoginItemError("The application's location cannot be used to start it at login.");
    if (!files::replaceFileAtomically(entryPath_, *text, 0644)) {
        throw LoginItemError("The login item could not be written to " + entryPath_.parent_path().string() + ".");
    }
}

void AutostartLoginItem::unregister() {
    if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT) {
        throw LoginItemError(std::string("The login item could not be removed: ") + std::strerror(errno) + ".");
    }
}

void ScriptedLoginItem::register_() {
    ++registerCount;
    if (registerFailure) throw LoginItemError(*registerFailure);
    currentStatus = LoginItemStatus::enabled;
}

void ScriptedLoginItem::unregister() {
    ++unregisterCount;
    if (unregisterFailure) throw LoginItemError(*unregisterFailure);
    currentStatus = LoginItemStatus::notRegistered;
}

}  // namespace corvaline
