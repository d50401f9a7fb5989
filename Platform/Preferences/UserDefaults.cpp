#include "Platform/Preferences/UserDefaults.h"

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Preferences/Internal/PreferenceCoding.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace corvaline {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::global() {
    static std::shared_ptr<UserDefaults>* const instance =
        new std::shared_ptr<UserDefaults>(open(globalDomain, defaultDirectory()));
    return *instance;
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    // Never destroyed: settings may still be read while the process ends.
    static std::shared_ptr<UserDefaults>* const instance =
        new std::shared_ptr<UserDefaults>(open(standardDomain, defaultDirectory()));
    return *instance;
}

fs::path UserDefaults::defaultDirectory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && fs::path(configHome).is_absolute()) return fs::path(configHome) / "corvaline";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".config" / "corvaline";
}

std::shared_ptr<UserDefaults> UserDefaults::open(std::string_view domain, fs::path directory) {
    if (!isPlainFileName(domain)) return nullptr;
    return std::shared_ptr<UserDefaults>(new UserDefaults(directory / (std::string(domain) + ".json")));
}

UserDefaults::UserDefaults(fs::path filePath) : filePath_(std::move(filePath)) {
    // What a write cut short by the end of the process left beside the file.
    files::removeLeftoverTemporaries(filePath_);
    const files::RegularFileRead file = files::readRegularFile(filePath_, {.maxBytes = maximumFileBytes});
    using Outcome = files::RegularFileRead::Outcome;
    if (file.outcome == Outcome::missing) return;
    // Anything else that is not a file read whole (no file, a file too large to be ours, one that
    // cannot be read) is kept aside before the next write.
    if (file.outcome != Outcome::read) {
        keepFileAside_ = true;
        return;
    }
    json document = jsontext::parse(file.bytes);
    if (!document.is_object()) {
        keepFileAside_ = true;
        return;
    }
    for (const auto& [key, value] : document.items()) {
        if (auto decoded = preferencecoding::decode(value)) {
            values_.emplace(key, std::move(*decoded));
        } else {
            keepFileAside_ = true;
        }
    }
}

std::optional<PreferenceValue> UserDefaults::object(std::string_view key) const {
    MutexLock lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

template <class T>
std::optional<T> UserDefaults::typed(std::string_view key) const {
    MutexLock lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    if (const T* value = std::get_if<T>(&found->second)) return *value;
    return std::nullopt;
}

std::optional<bool> UserDefaults::flag(std::string_view key) const { return typed<bool>(key); }
std::optional<int64_t> UserDefaults::integer(std::string_view key) const { return typed<int64_t>(key); }
std::optional<double> UserDefaults::real(std::string_view key) const { return typed<double>(key); }
std::optional<std::string> UserDefaults::text(std::string_view key) const { return typed<std::string>(key); }
std::optional<PreferenceData> UserDefaults::data(std::string_view key) const { return typed<PreferenceData>(key); }
std::optional<Date> UserDefaults::date(std::string_view key) const { return typed<Date>(key); }

bool UserDefaults::set(std::string_view key, PreferenceValue value) {
    WriteReport report;
    {
        MutexLock lock(mutex_);
        values_.insert_or_assign(std::string(key), std::move(value));
        report = writeAndNoteLocked();
    }
    return tell(report);
}

bool UserDefaults::setFlag(std::string_view key, bool value) { return set(key, PreferenceValue(value)); }
bool UserDefaults::setInteger(std::string_view key, int64_t value) { return set(key, PreferenceValue(value)); }
bool UserDefaults::setReal(std::string_view key, double value) { return set(key, PreferenceValue(value)); }
bool UserDefaults::setText(std::string_view key, std::string value) { return set(key, PreferenceValue(std::move(value))); }
bool UserDefaults::setData(std::string_view key, PreferenceData value) { return set(key, PreferenceValue(std::move(value))); }
bool UserDefaults::setDate(std::string_view key, Date value) { return set(key, PreferenceValue(value)); }

bool UserDefaults::removeObject(std::string_view key) {
    WriteReport report;
    {
        MutexLock lock(mutex_);
        auto found = values_.find(key);
        if (found == values_.end()) return true;
        values_.erase(found);
        report = writeAndNoteLocked();
    }
    return tell(report);
}

std::optional<UserDefaults::WriteFailure> UserDefaults::writeFailure() const {
    MutexLock lock(mutex_);
    return writeFailure_;
}

bool UserDefaults::synchronize() {
    WriteReport report;
    {
        MutexLock lock(mutex_);
        if (!writeFailure_) return true;
        report = writeAndNoteLocked();
    }
    return tell(report);
}

void UserDefaults::setWriteFailureObserver(WriteFailureObserver observer) {
    WriteReport report;
    {
        MutexLock lock(mutex_);
        writeFailureObserver_ = observer ? std::make_shared<const WriteFailureObserver>(std::move(observer)) : nullptr;
        // A run of failures that began before anyone watched is still news.
        if (writeFailure_) report = WriteReport{.written = false, .observer = writeFailureObserver_, .failure = writeFailure_};
    }
    (void)tell(report);
}

UserDefaults::WriteReport UserDefaults::writeAndNoteLocked() {
    std::optional<std::string> reason = writeLocked();
    if (!reason) {
        writeFailure_.reset();
        return WriteReport{};
    }
    const bool began = !writeFailure_;
    writeFailure_ = WriteFailure{.file = filePath_, .reason = std::move(*reason)};
    if (!began || !writeFailureObserver_) return WriteReport{.written = false, .observer = nullptr, .failure = std::nullopt};
    return WriteReport{.written = false, .observer = writeFailureObserver_, .failure = writeFailure_};
}

bool UserDefaults::tell(const WriteReport& report) {
    if (report.observer && report.failure) (*report.observer)(*report.failure);
    return report.written;
}

std::map<std::string, PreferenceValue> UserDefaults::dictionaryRepresentation() const {
    MutexLock lock(mutex_);
    return {values_.begin(), values_.end()};
}

namespace {

// Moves the file to the first free "<name>.unreadable[.N]" beside it. Answers whether it is out
// of the way, and where it went when it was moved.
bool keepAside(const fs::path& path, std::optional<fs::path>& keptAt) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = path;
        aside += attempt == 0 ? ".unreadable" : ".unreadable." + std::to_string(attempt);
        // Never over a name that is taken: nothing kept earlier is replaced.
        int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: link() refuses a taken name as well (not for a directory).
            moved = ::link(path.c_str(), aside.c_str()) == 0 ? ::unlink(path.c_str()) : -1;
        }
        if (moved == 0) {
            keptAt = aside;
            return true;
        }
        if (errno != EEXIST) {
            // Out of the way when the file went away by itself; otherwise it stays where it is.
            struct stat status {};
            return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> UserDefaults::writeLocked() const {
    if (keepFileAside_) {
        // A link stays and the file it names is kept aside; where that cannot be moved, the link.
        const fs::path target = files::resolvedDestination(filePath_);
        if (!keepAside(target, keptAside_) && (target == filePath_ || !keepAside(filePath_, keptAside_))) {
            return "the unreadable file there could not be kept aside (" + std::string(std::strerror(errno)) + ")";
        }
        keepFileAside_ = false;
    }
    json document = json::object();
    for (const auto& [key, value] : values_) document[key] = preferencecoding::encode(value);
    const std::string text = jsontext::dump(document, 2, jsontext::InvalidUTF8::replace);
    // A file this large would not be read back.
    if (text.size() > maximumFileBytes) return "the settings are larger than a settings file may be";
    if (files::replaceFileAtomically(filePath_, text)) return std::nullopt;
    return std::string(errno != 0 ? std::strerror(errno) : "the file could not be written");
}

std::optional<fs::path> UserDefaults::unreadableFileKeptAside() {
    WriteReport report;
    std::optional<fs::path> keptAside;
    {
        MutexLock lock(mutex_);
        if (keepFileAside_) report = writeAndNoteLocked();
        keptAside = keptAside_;
    }
    (void)tell(report);
    return keptAside;
}

}  // namespace corvaline
