#pragma once

// The general pasteboard: a list of items, each offering its data under one or more types, and
// a change count that grows with every write. It lives in the simulated desktop, which records
// every write; any thread may use it.
//
// Items can carry the marks that clipboard tools honour: a concealed item (a password, text
// borrowed for a moment) is not shown or kept in a history, a transient one is not kept.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline::desktop {

namespace pasteboardType {
inline constexpr std::string_view plainText = "public.utf8-plain-text";
inline constexpr std::string_view concealed = "org.nspasteboard.ConcealedType";
inline constexpr std::string_view transient = "org.nspasteboard.TransientType";
}  // namespace pasteboardType

using PasteboardData = std::vector<uint8_t>;

struct PasteboardItem {
    // The types in order, each with its data; absent data is a type the item offers but whose
    // data cannot be read.
    std::vector<std::pair<std::string, std::optional<PasteboardData>>> entries{};

    static PasteboardItem text(std::string_view text, std::string_view type = pasteboardType::plainText);

    std::vector<std::string> types() const;
    std::optional<PasteboardData> data(std::string_view type) const;
    std::optional<std::string> string(std::string_view type = pasteboardType::plainText) const;
    // Replaces the data of a type the item has, or adds the type at the end.
    void setData(std::string_view type, std::optional<PasteboardData> data);
    void setString(std::string_view text, std::string_view type = pasteboardType::plainText);
    bool isConcealed() const;
    bool isTransient() const;
    bool operator==(const PasteboardItem&) const = default;
};

class Pasteboard final {
public:
    // The desktop's general pasteboard.
    static std::shared_ptr<Pasteboard> general();

    int64_t changeCount() const;
    // Removes every item; answers the new change count.
    int64_t clearContents();
    // Sets the type on the first item (made when there is none); false when the pasteboard
    // refuses the write.
    bool setString(std::string_view text, std::string_view type = pasteboardType::plainText);
    bool setData(std::string_view type, PasteboardData data);
    // Adds the items after the ones already there, in one write.
    bool writeObjects(std::vector<PasteboardItem> items);

    std::vector<PasteboardItem> items() const;
    // The data of the first item that has the type.
    std::optional<std::string> string(std::string_view type = pasteboardType::plainText) const;

private:
    Pasteboard() = default;
};

}  // namespace corvaline::desktop
