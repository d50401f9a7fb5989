#include "Platform/Preferences/LoginItem.h"

#include "Platform/Core/AtomicFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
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

// An autostart entry is a few lines; a larger file is no entry of ours.
constexpr std::size_t maximumEntryBytes = std::size_t{64} * 1024;

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A value's own escapes: \s, \n, \t, \r and \\.
std::optional<std::string> unescapedValue(std::string_view raw) {
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            value += raw[i];
            continue;
        }
        if (++i == raw.size()) return std::nullopt;
        switch (raw[i]) {
            case 's': value += ' '; break;
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '\\': value += '\\'; break;
            default: return std::nullopt;
        }
    }
    return value;
}

// The program an Exec value starts: its first argument, unquoted, with "%%" for a percent sign.
// Absent for a value a launcher would not run as written: an open quote, an escape that has no
// meaning inside quotes, a character that needs quoting outside them, or a field code.
std::optional<std::string> execProgram(std::string_view exec) {
    std::size_t i = exec.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    std::string argument;
    if (exec[i] == '"') {
        for (++i;; ++i) {
            if (i == exec.size()) return std::nullopt;  // cut inside the quotes
            const char c = exec[i];
            if (c == '"') break;
            if (c == '\\') {
                if (++i == exec.size()) return std::nullopt;
                if (std::string_view("\"`$\\").find(exec[i]) == std::string_view::npos) return std::nullopt;
            } else if (c == '`' || c == '$') {
                return std::nullopt;
            }
            argument += exec[i];
        }
        if (++i < exec.size() && exec[i] != ' ') return std::nullopt;
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i) {
            if (std::string_view("\t\n\"'\\><~|&;$*?#()`").find(exec[i]) != std::string_view::npos) return std::nullopt;
            argument += exec[i];
        }
    }
    std::string program;
    for (std::size_t j = 0; j < argument.size(); ++j) {
        if (argument[j] != '%') {
            program += argument[j];
        } else if (j + 1 < argument.size() && argument[j + 1] == '%') {
            program += '%';
            ++j;
        } else {
            return std::nullopt;
        }
    }
    return program;
}

bool isTrue(std::string_view value) { return value == "true" || value == "1"; }
bool isFalse(std::string_view value) { return value == "false" || value == "0"; }

// Whether a session's launcher would start `executable` from this entry at login: its first
// group is "Desktop Entry", of type Application, not hidden nor switched off, and its Exec
// starts that very file.
bool startsExecutable(std::string_view entry, const fs::path& executable) {
    std::map<std::string, std::string, std::less<>> keys;
    bool inEntry = false;
    bool seenGroup = false;
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        const std::string_view line = entry.substr(0, end);
        entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        if (content.front() == '[') {
            if (content.back() != ']') return false;
            inEntry = !seenGroup && content == "[Desktop Entry]";
            if (!seenGroup && !inEntry) return false;  // the first group must be the entry's
            seenGroup = true;
            continue;
        }
        const std::size_t equals = content.find('=');
        if (!seenGroup || equals == std::string_view::npos) return false;
        if (!inEntry) continue;
        const std::string key(trimmed(content.substr(0, equals)));
        // A key given twice leaves it to the launcher which counts: not an entry of ours.
        if (!keys.emplace(key, std::string(trimmed(content.substr(equals + 1)))).second) return false;
    }
    const auto value = [&keys](std::string_view key) -> std::optional<std::string> {
        const auto found = keys.find(key);
        if (found == keys.end()) return std::nullopt;
        return unescapedValue(found->second);
    };
    if (value("Type") != "Application") return false;
    if (const auto hidden = value("Hidden"); hidden && !isFalse(*hidden)) return false;
    if (const auto enabled = value("X-GNOME-Autostart-enabled"); enabled && !isTrue(*enabled)) return false;
    const std::optional<std::string> exec = value("Exec");
    if (!exec) return false;
    const std::optional<std::string> program = execProgram(*exec);
    if (!program || !fs::path(*program).is_absolute() || executable.empty()) return false;
    if (fs::path(*program) == executable) return true;
    // A link to the executable starts it too.
    std::error_code error;
    return fs::equivalent(*program, executable, error) && !error;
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
    : entryPath_(directory / entryFileName), executable_(std::move(executable)) {
    // What an entry write cut short left beside the entry; nothing else in the directory is touched.
    files::removeLeftoverTemporaries(entryPath_);
}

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
           "Exec=" +
           quotedExec(path) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus AutostartLoginItem::status() const {
    // Only a regular file is read: a FIFO in the entry's place is not waited on.
    const files::RegularFileRead file = files::readRegularFile(entryPath_, {.maxBytes = maximumEntryBytes});
    if (file.outcome != files::RegularFileRead::Outcome::read) return LoginItemStatus::notRegistered;
    return startsExecutable(file.bytes, executable_) ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

void AutostartLoginItem::register_() {
    std::optional<std::string> text = entryText(executable_);
    if (!text) throw LoginItemError("The application's location cannot be used to start it at login.");
    if (!files::replaceFileAtomically(entryPath_, *text, 0644)) {
        throw LoginItemError("The login item cannot be written at " + entryPath_.string() + ": " + std::strerror(errno) +
                             ".");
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
