#include "Platform/Desktop/Pasteboard.h"

#include "Platform/Desktop/SimulatedDesktop.h"

#include <algorithm>

namespace corvaline::desktop {

namespace {

PasteboardData bytesOf(std::string_view text) { return PasteboardData(text.begin(), text.end()); }

}  // namespace

PasteboardItem PasteboardItem::text(std::string_view text, std::string_view type) {
    PasteboardItem item;
    item.setString(text, type);
    return item;
}

std::vector<std::string> PasteboardItem::types() const {
    std::vector<std::string> names;
    for (const auto& [type, data] : entries) names.push_back(type);
    return names;
}

std::optional<PasteboardData> PasteboardItem::data(std::string_view type) const {
    for (const auto& [name, data] : entries) {
        if (name == type) return data;
    }
    return std::nullopt;
}

std::optional<std::string> PasteboardItem::string(std::string_view type) const {
    const auto bytes = data(type);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

void PasteboardItem::setData(std::string_view type, std::optional<PasteboardData> data) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == type; });
    if (found != entries.end()) {
        found->second = std::move(data);
    } else {
        entries.emplace_back(std::string(type), std::move(data));
    }
}

void PasteboardItem::setString(std::string_view text, std::string_view type) { setData(type, bytesOf(text)); }

bool PasteboardItem::isConcealed() const {
    const auto types = this->types();
    return std::find(types.begin(), types.end(), pasteboardType::concealed) != types.end();
}

bool PasteboardItem::isTransient() const {
    const auto types = this->types();
    return std::find(types.begin(), types.end(), pasteboardType::transient) != types.end();
}

std::shared_ptr<Pasteboard> Pasteboard::general() {
    static const std::shared_ptr<Pasteboard> general(new Pasteboard());
    return general;
}

int64_t Pasteboard::changeCount() const { return SimulatedDesktop::shared().pasteboardChangeCount(); }

int64_t Pasteboard::clearContents() { return SimulatedDesktop::shared().clearPasteboard(); }

bool Pasteboard::setString(std::string_view text, std::string_view type) {
    return SimulatedDesktop::shared().setPasteboardString(type, text);
}

bool Pasteboard::setData(std::string_view type, PasteboardData data) {
    return SimulatedDesktop::shared().setPasteboardData(type, std::move(data));
}

bool Pasteboard::writeObjects(std::vector<PasteboardItem> items) {
    return SimulatedDesktop::shared().writePasteboardObjects(std::move(items));
}

std::vector<PasteboardItem> Pasteboard::items() const { return SimulatedDesktop::shared().pasteboardItems(); }

std::optional<std::string> Pasteboard::string(std::string_view type) const {
    for (const auto& item : items()) {
        if (auto text = item.string(type)) return text;
    }
    return std::nullopt;
}

}  // namespace corvaline::desktop
