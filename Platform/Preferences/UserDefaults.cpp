#include "Platform/Preferences/UserDefaults.h"

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/JSONText.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

namespace corvaline {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

std::string hex(const PreferenceData& data) {
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t byte : data) {
        out.push_back(hexDigits[byte >> 4]);
        out.push_back(hexDigits[byte & 0xF]);
    }
    return out;
}

std::optional<PreferenceData> fromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        auto position = hexDigits.find(c);
        return position == std::string_view::npos ? -1 : static_cast<int>(position);
    };
    PreferenceData out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

json encode(const PreferenceValue& value) {
    struct Encoder {
        json operator()(bool flag) const { return flag; }
        json operator()(int64_t integer) const { return integer; }
        json operator()(double real) const {
            if (std::isfinite(real)) return real;
            // JSON has no non-finite numbers; keep them in an object of their own.
            return json{{"real", std::isnan(real) ? "nan" : (real > 0 ? "inf" : "-inf")}};
        }
        json operator()(const std::string& text) const { return text; }
        json operator()(const PreferenceData& data) const { return json{{"data", hex(data)}}; }
        json operator()(Date date) const { return json{{"date", date.secondsSince1970}}; }
    };
    return std::visit(Encoder{}, value);
}

std::optional<PreferenceValue> decode(const json& value) {
    if (value.is_boolean()) return PreferenceValue(value.get<bool>());
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return PreferenceValue(value.get<int64_t>());
    }
    if (value.is_number_float()) return PreferenceValue(value.get<double>());
    if (value.is_string()) return PreferenceValue(value.get<std::string>());
    if (value.is_object() && value.size() == 1) {
        if (auto data = value.find("data"); data != value.end() && data->is_string()) {
            if (auto bytes = fromHex(data->get_ref<const std::string&>())) return PreferenceValue(std::move(*bytes));
        }
        if (auto date = value.find("date"); date != value.end() && date->is_number()) {
            return PreferenceValue(Date{.secondsSince1970 = date->get<double>()});
        }
        if (auto real = value.find("real"); real != value.end() && real->is_string()) {
            const std::string& name = real->get_ref<const std::string&>();
            if (name == "nan") return PreferenceValue(std::numeric_limits<double>::quiet_NaN());
            if (name == "inf") return PreferenceValue(std::numeric_limits<double>::infinity());
            if (name == "-inf") return PreferenceValue(-std::numeric_limits<double>::infinity());
        }
    }
    return std::nullopt;
}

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
        if (auto decoded = decode(value)) {
            values_.emplace(key, std::move(*decoded));
        } else {
            keepFileAside_ = true;
        }
    }
}

std::optional<PreferenceValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

template <class T>
std::optional<T> UserDefaults::typed(std::string_view key) const {
    std::lock_guard lock(mutex_);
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
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::move(value));
    return writeLocked();
}

bool UserDefaults::setFlag(std::string_view key, bool value) { return set(key, PreferenceValue(value)); }
bool UserDefaults::setInteger(std::string_view key, int64_t value) { return set(key, PreferenceValue(value)); }
bool UserDefaults::setReal(std::string_view key, double value) { return set(key, PreferenceValue(value)); }
bool UserDefaults::setText(std::string_view key, std::string value) { return set(key, PreferenceValue(std::move(value))); }
bool UserDefaults::setData(std::string_view key, PreferenceData value) { return set(key, PreferenceValue(std::move(value))); }
bool UserDefaults::setDate(std::string_view key, Date value) { return set(key, PreferenceValue(value)); }

bool UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return true;
    values_.erase(found);
    return writeLocked();
}

std::map<std::string, PreferenceValue> UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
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

bool UserDefaults::writeLocked() const {
    if (keepFileAside_) {
        // A link stays and the file it names is kept aside; where that cannot be moved, the link.
        const fs::path target = files::resolvedDestination(filePath_);
        if (!keepAside(target, keptAside_) && (target == filePath_ || !keepAside(filePath_, keptAside_))) return false;
        keepFileAside_ = false;
    }
    json document = json::object();
    for (const auto& [key, value] : values_) document[key] = encode(value);
    const std::string text = jsontext::dump(document, 2, jsontext::InvalidUTF8::replace);
    // A file this large would not be read back.
    if (text.size() > maximumFileBytes) return false;
    return files::replaceFileAtomically(filePath_, text);
}

std::optional<fs::path> UserDefaults::unreadableFileKeptAside() {
    std::lock_guard lock(mutex_);
    if (keepFileAside_) (void)writeLocked();
    return keptAside_;
}

}  // namespace corvaline
