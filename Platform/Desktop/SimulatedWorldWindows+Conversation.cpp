// The conversations of the world's windows: read from the elements that show them (the values an
// assistive client reads, which say who wrote what and when in words), and drawn as their
// applications draw them, one shared piece with each application's values.

#include "Platform/Desktop/Internal/SimulatedWorldWindowParts.h"

#include "Platform/Accessibility/SimulatedElement.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <array>

namespace corvaline::desktop {

namespace {

std::optional<std::string> stringOf(const ax::SimulatedElement& element, std::string_view attribute) {
    const auto found = element.attributes.find(attribute);
    if (found == element.attributes.end() || !found->second.value) return std::nullopt;
    if (const auto* text = found->second.value->asString()) return *text;
    return std::nullopt;
}

// A web element's class list holds `name`.
bool hasClass(const ax::SimulatedElement& element, std::string_view name) {
    const auto classes = domClasses(element);
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

bool isTime(const QString& text) {
    static const QRegularExpression time(QStringLiteral("^\\d{1,2}:\\d{2}( ?[AP]M)?$"));
    return time.match(text).hasMatch();
}

// "Ada Lovelace, Are we still on for lunch?, 12:01 PM" or "Your message, Yes, at noon, 12:02,
// Read": who wrote it (the person's own begin with "Your"; "message" names no one), the text,
// which may hold commas itself, the time and what became of it.
std::optional<DrawnMessage> describedMessage(const std::string& description) {
    const QStringList parts = QString::fromStdString(description).split(QStringLiteral(", "));
    for (qsizetype time = parts.size() - 1; time >= 2; --time) {
        if (!isTime(parts[time]) || parts.size() - time > 2) continue;
        DrawnMessage message;
        const QString& who = parts.front();
        message.own = who.startsWith(QStringLiteral("Your "));
        if (!message.own && who != QStringLiteral("message")) message.sender = who;
        message.time = parts[time];
        if (time + 1 < parts.size()) message.status = parts[time + 1];
        message.blocks.push_back({.kind = DrawnMessage::Block::Kind::paragraph, .text = parts.mid(1, time - 1).join(QStringLiteral(", ")), .bullet = {}});
        return message;
    }
    return std::nullopt;
}

}  // namespace

// MARK: Reading

std::vector<std::string> domClasses(const ax::SimulatedElement& element) {
    std::vector<std::string> classes;
    const auto found = element.attributes.find("AXDOMClassList");
    if (found == element.attributes.end() || !found->second.value) return classes;
    const auto add = [&](const std::string& names) {
        for (const auto& name : QString::fromStdString(names).split(' ', Qt::SkipEmptyParts)) classes.push_back(name.toStdString());
    };
    if (const auto* text = found->second.value->asString()) add(*text);
    if (const auto* list = found->second.value->asList()) {
        for (const auto& item : *list) {
            if (const auto* text = item.asString()) add(*text);
        }
    }
    return classes;
}

void ConversationReader::enter(const ax::SimulatedElement& element, std::string_view role) {
    const auto parent = element.parent.value_or(0);
    const auto above = known_.find(parent);
    const auto domIdentifier = stringOf(element, "AXDOMIdentifier").value_or("");
    known_[element.identity] = Known{
        .parent = parent,
        .role = std::string(role),
        .screenReaderOnly = hasClass(element, "sr-only") || (above != known_.end() && above->second.screenReaderOnly),
        .author = domIdentifier.starts_with("author-") && domIdentifier.size() > 7,
    };
    // A turn reads its scope's elements only.
    if (turn_ && !within(element.identity, turn_->scope)) turn_.reset();
}

bool ConversationReader::within(uint64_t identity, uint64_t ancestor) const {
    for (auto at = known_.find(identity); at != known_.end(); at = known_.find(at->second.parent)) {
        if (at->first == ancestor) return true;
        if (at->second.parent == 0) break;
    }
    return false;
}

ConversationReader::Taken ConversationReader::take(const ax::SimulatedElement& element, std::string_view role,
                                                   const std::optional<QRectF>& frame, const std::optional<std::string>& text) {
    const auto& known = known_.at(element.identity);
    // A heading only a screen reader hears names who speaks next ("You said:"); the turn is read
    // from what follows it in its parent.
    if (role == "AXHeading" && hasClass(element, "sr-only")) {
        DrawnMessage message;
        message.own = stringOf(element, "AXTitle").value_or("").starts_with("You");
        messages_.push_back(std::move(message));
        turn_ = Turn{.message = messages_.size() - 1, .scope = known.parent, .lastParent = 0};
        return Taken::whole;
    }
    if (known.screenReaderOnly) return Taken::whole;
    if (role == "AXGroup" && frame) {
        for (const auto* attribute : {"AXDescription", "AXValue"}) {
            const auto described = stringOf(element, attribute);
            auto message = described ? describedMessage(*described) : std::nullopt;
            if (!message) continue;
            message->frame = frame;
            messages_.push_back(std::move(*message));
            transcript_ = known.parent;
            turn_.reset();
            return Taken::whole;
        }
    }
    // A chat's messages under their author: the author's name, then each message's group; a
    // control message is a notice.
    const auto domIdentifier = stringOf(element, "AXDOMIdentifier").value_or("");
    if (role == "AXGroup" && domIdentifier.starts_with("content-") && domIdentifier.size() > 8) {
        DrawnMessage message;
        message.frame = frame;
        message.notice = domIdentifier.starts_with("content-control-message");
        if (!message.notice) {
            message.sender = author_;
            message.followUp = author_.isEmpty() && !messages_.empty() && !messages_.back().notice;
        }
        author_.clear();
        messages_.push_back(std::move(message));
        turn_ = Turn{.message = messages_.size() - 1, .scope = element.identity, .lastParent = 0};
        return Taken::no;
    }
    const auto parent = known_.find(known.parent);
    if (text && parent != known_.end() && parent->second.author) {
        author_ = QString::fromStdString(*text);
        return Taken::whole;
    }
    if (!turn_) {
        // The loose texts between a transcript's rows are its notices (the day and time).
        if (text && !frame && transcript_ == known.parent) {
            DrawnMessage notice;
            notice.notice = true;
            notice.blocks.push_back({.kind = DrawnMessage::Block::Kind::paragraph, .text = QString::fromStdString(*text), .bullet = {}});
            messages_.push_back(std::move(notice));
            return Taken::text;
        }
        return Taken::no;
    }
    auto& message = messages_[turn_->message];
    if (role == "AXListMarker") {
        if (text) bullets_[known.parent] = QString::fromStdString(*text);
        return Taken::whole;
    }
    if (!text) return Taken::no;
    // A text at its own place (one a person selects words of) is drawn there; the turn follows it.
    if (frame) {
        message.frame = message.frame ? message.frame->united(*frame) : *frame;
        message.shownAtFrame = true;
        return Taken::no;
    }
    using Kind = DrawnMessage::Block::Kind;
    DrawnMessage::Block block{.kind = Kind::paragraph, .text = QString::fromStdString(*text), .bullet = {}};
    for (auto at = known_.find(element.identity); at != known_.end() && at->first != turn_->scope;
         at = known_.find(at->second.parent)) {
        const auto up = known_.find(at->second.parent);
        if (at->second.role == "AXHeading") {
            block.kind = Kind::heading;
            break;
        }
        if (at->second.role == "AXGroup" && up != known_.end() && up->second.role == "AXList") {
            block.kind = Kind::item;
            const auto bullet = bullets_.find(at->first);
            block.bullet = bullet != bullets_.end() ? bullet->second : QStringLiteral("\u2022");
            break;
        }
    }
    // The runs of one paragraph are one text.
    if (!message.blocks.empty() && turn_->lastParent == known.parent && message.blocks.back().kind == block.kind) {
        message.blocks.back().text += block.text;
    } else {
        message.blocks.push_back(std::move(block));
    }
    turn_->lastParent = known.parent;
    return Taken::text;
}

void ConversationReader::field(const ax::SimulatedElement& element, const QRectF& frame) {
    // A turn being edited shows its editor in its place.
    if (!turn_ || !within(element.identity, turn_->scope)) return;
    auto& message = messages_[turn_->message];
    message.frame = message.frame ? message.frame->united(frame) : frame;
    message.shownAtFrame = true;
}

std::vector<DrawnMessage> ConversationReader::messages() && {
    std::erase_if(messages_, [](const DrawnMessage& message) { return message.blocks.empty() && !message.shownAtFrame; });
    return std::move(messages_);
}

// MARK: Looks

const WindowLook& windowLook(std::string_view bundleIdentifier) {
    struct Entry {
        std::string_view bundleIdentifier;
        WindowLook look;
    };
    static const std::array<Entry, 7> looks{{
        {"com.apple.MobileSMS", {.background = QColor(0xFF, 0xFF, 0xFF), .ownFill = QColor(0x1F, 0x8B, 0xFF), .ownInk = Qt::white, .otherFill = QColor(0xE9, 0xE9, 0xEB), .otherInk = Qt::black, .radius = 16}},
        {"net.whatsapp.WhatsApp", {.background = QColor(0xEF, 0xEA, 0xE2), .ownFill = QColor(0xD9, 0xFD, 0xD3), .ownInk = Qt::black, .otherFill = Qt::white, .otherInk = Qt::black, .radius = 8, .timeInBubble = true}},
        {"com.microsoft.teams2", {.background = QColor(0xF5, 0xF5, 0xF5), .ownFill = QColor(0xE8, 0xEB, 0xFA), .ownInk = Qt::black, .otherFill = Qt::white, .otherInk = Qt::black, .radius = 6}},
        {"com.tinyspeck.slackmacgap", {.background = Qt::white, .avatars = true}},
        {"com.openai.codex", {.background = Qt::white}},
        {"com.anthropic.claudefordesktop", {.background = QColor(0xFA, 0xF9, 0xF5), .ownFill = QColor(0xF0, 0xEE, 0xE6)}},
        {"com.apple.Notes", {.background = Qt::white, .boxedFields = false}},
    }};
    static const WindowLook others{};
    const auto found = std::find_if(looks.begin(), looks.end(), [&](const Entry& entry) { return entry.bundleIdentifier == bundleIdentifier; });
    return found != looks.end() ? found->look : others;
}

// MARK: Drawing

namespace {

// One face per role: a message's text, the labels around it (sender, time, notices), headings.
constexpr double bodySize = 13;
constexpr double labelSize = 11;
constexpr double headingSize = 15;
const QColor labelInk(0x8E, 0x8E, 0x93);

constexpr double padX = 12;
constexpr double padY = 7;
constexpr double bulletIndent = 18;

QFont face(double size, bool bold, const QPaintDevice& device) {
    QFont font = qFont(".AppleSystemUIFont", size, device);
    font.setBold(bold);
    return font;
}

QSizeF measured(const QFont& font, const QString& text, double width) {
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::TextWordWrap, text).size();
}

// Lays a conversation's messages out one below the other in one window's faces and look.
class ConversationLayout {
public:
    ConversationLayout(const WindowLook& look, const QPaintDevice& device)
        : look_(look), body_(face(bodySize, false, device)), heading_(face(headingSize, true, device)), label_(face(labelSize, false, device)), labelHeight_(QFontMetricsF(label_).height()) {}

    // A notice centred between `left` and `right` at `top`.
    PlacedBox notice(const DrawnMessage& message, double left, double right, double top) const {
        QStringList words;
        for (const auto& block : message.blocks) words << block.text;
        const QString text = words.join(' ');
        const QRectF at(left, top, right - left, measured(label_, text, right - left).height());
        return PlacedBox{.bounds = at, .bubble = {}, .fill = {}, .radius = 0, .parts = {{at, text, label_, labelInk, Qt::AlignHCenter | Qt::TextWordWrap}}};
    }

    // A message between `left` and `right` at `top`: its caption, then its blocks, in a bubble
    // at the left, or at the right for the person's own, unless its fill is transparent.
    PlacedBox message(const DrawnMessage& message, double left, double right, double top) const {
        PlacedBox box;
        const QColor fill = message.own ? look_.ownFill : look_.otherFill;
        const QColor ink = message.own ? look_.ownInk : look_.otherInk;
        const bool bubble = fill.alpha() != 0;
        const bool atRight = message.own && bubble;
        // Who wrote it and when, above it.
        QString caption = message.own ? QString() : message.sender;
        if (!look_.timeInBubble && !message.time.isEmpty()) caption += (caption.isEmpty() ? QString() : QStringLiteral("  ")) + message.time;
        const double boxTop = top;
        if (!message.followUp && !caption.isEmpty()) {
            const double inset = bubble ? 4 : 0;
            box.parts.push_back({QRectF(left + inset, top, right - left - 2 * inset, labelHeight_), caption, label_, labelInk,
                                 (atRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine});
            top += labelHeight_ + 2;
        }
        // The blocks, wrapped at most this wide, a bubble's narrower than the column.
        const double textWidth = bubble ? (right - left) * 0.8 - 2 * padX : right - left;
        const double spacing = bubble ? 2 : 6;
        struct Measured {
            const DrawnMessage::Block& block;
            const QFont& font;
            double indent;
            QSizeF size;
        };
        std::vector<Measured> blocks;
        double width = 0, height = 0;
        for (const auto& block : message.blocks) {
            const QFont& font = block.kind == DrawnMessage::Block::Kind::heading ? heading_ : body_;
            const double indent = block.kind == DrawnMessage::Block::Kind::item ? bulletIndent : 0;
            blocks.push_back({block, font, indent, measured(font, block.text, textWidth - indent)});
            width = std::max(width, indent + blocks.back().size.width());
            height += (blocks.size() > 1 ? spacing : 0) + blocks.back().size.height();
        }
        // The time inside the bubble, after a line of text where it fits, under the text otherwise;
        // then what became of one's own message, in ticks (blue once read).
        const QString time = look_.timeInBubble ? message.time : QString();
        const QString ticks = time.isEmpty() || message.status.isEmpty() ? QString()
                              : message.status == QStringLiteral("Sent") ? QStringLiteral(" \u2713")
                                                                         : QStringLiteral(" \u2713\u2713");
        if (!time.isEmpty()) {
            const double timeWidth = QFontMetricsF(label_).horizontalAdvance(time + ticks) + 8;
            const bool oneLine = blocks.size() == 1 && blocks.front().size.height() < 1.5 * QFontMetricsF(body_).height();
            if (oneLine && width + timeWidth <= textWidth) {
                width += timeWidth;
            } else {
                width = std::max(width, timeWidth);
                height += labelHeight_;
            }
        }
        const QSizeF outer(width + (bubble ? 2 * padX : 0), height + (bubble ? 2 * padY : 0));
        const QRectF shape(atRight ? right - outer.width() : left, top, outer.width(), outer.height());
        if (bubble) {
            box.bubble = shape;
            box.fill = fill;
            box.radius = look_.radius;
        }
        double y = shape.top() + (bubble ? padY : 0);
        const double textLeft = shape.left() + (bubble ? padX : 0);
        for (const auto& [block, font, indent, size] : blocks) {
            if (block.kind == DrawnMessage::Block::Kind::item) {
                box.parts.push_back({QRectF(textLeft + 4, y, bulletIndent - 4, QFontMetricsF(font).height()), block.bullet, font, ink,
                                     Qt::AlignLeft | Qt::TextSingleLine});
            }
            box.parts.push_back({QRectF(textLeft + indent, y, size.width() + 1, size.height()), block.text, font, ink, Qt::AlignLeft | Qt::TextWordWrap});
            y += size.height() + spacing;
        }
        if (!time.isEmpty()) {
            const QRectF end = shape.adjusted(0, 0, -padX / 2, -padY / 2);
            const int flags = Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine;
            const QColor tickInk = message.status == QStringLiteral("Read") ? QColor(0x53, 0xBD, 0xEB) : labelInk;
            box.parts.push_back({end, ticks, label_, tickInk, flags});
            box.parts.push_back({end.adjusted(0, 0, -QFontMetricsF(label_).horizontalAdvance(ticks), 0), time, label_, labelInk, flags});
        }
        box.bounds = QRectF(left, boxTop, right - left, shape.bottom() - boxTop);
        return box;
    }

private:
    const WindowLook& look_;
    QFont body_;
    QFont heading_;
    QFont label_;
    double labelHeight_;
};

}  // namespace

std::vector<PlacedBox> layoutConversation(const std::vector<DrawnMessage>& messages, const WindowLook& look, const ConversationColumn& column,
                                          QPointF origin, const QPaintDevice& device) {
    const ConversationLayout layout(look, device);
    std::vector<PlacedBox> placed;
    double flow = column.top;
    std::optional<bool> bubbleBefore;  // whether the message before stood in a bubble
    for (const auto& message : messages) {
        // A message at its frame stands there, or lower when the one before reaches past it.
        const double left = message.frame ? message.frame->left() - origin.x() : column.left;
        const double right = message.frame ? message.frame->right() - origin.x() : column.right;
        if (message.shownAtFrame) {
            if (message.frame) flow = std::max(flow, message.frame->bottom() - origin.y());
            bubbleBefore = false;
            continue;
        }
        const bool bubble = !message.notice && (message.own ? look.ownFill : look.otherFill).alpha() != 0;
        // Bubbles stand closer together than plain turns, a follow-up closest to its first.
        const double gap = !bubbleBefore ? 0 : message.followUp      ? 3
                                           : bubble && *bubbleBefore ? 10
                                                                     : 16;
        const double top = std::max(flow + gap, message.frame ? message.frame->top() - origin.y() : 0.0);
        placed.push_back(message.notice ? layout.notice(message, left, right, top) : layout.message(message, left, right, top));
        flow = placed.back().bounds.bottom();
        bubbleBefore = bubble;
    }
    return placed;
}

std::vector<PlacedBox> layoutList(const DrawnList& list, const QRectF& area, const QPaintDevice& device) {
    std::vector<PlacedBox> placed;
    const QFont title = face(bodySize, true, device);
    const QFont detail = face(labelSize, false, device);
    PlacedBox sidebar;
    sidebar.bubble = area;
    sidebar.fill = QColor(0xF5, 0xF5, 0xF7);
    sidebar.bounds = area;
    placed.push_back(std::move(sidebar));
    constexpr double rowHeight = 52;
    double top = area.top() + 8;
    for (size_t index = 0; index < list.rows.size(); ++index) {
        const auto& [name, more] = list.rows[index];
        PlacedBox row;
        row.bounds = QRectF(area.left() + 8, top, area.width() - 16, rowHeight);
        if (index == 0) {
            row.bubble = row.bounds;
            row.fill = QColor(0xFC, 0xE7, 0x9A);
            row.radius = 6;
        }
        const double inner = row.bounds.width() - 2 * padX;
        const auto elided = [&](const QFont& font, const QString& text) { return QFontMetricsF(font).elidedText(text, Qt::ElideRight, inner); };
        row.parts.push_back({QRectF(row.bounds.left() + padX, top + 8, inner, 18), elided(title, name), title, Qt::black, Qt::AlignLeft | Qt::TextSingleLine});
        row.parts.push_back({QRectF(row.bounds.left() + padX, top + 28, inner, 16), elided(detail, more), detail, QColor(0x6E, 0x6E, 0x73),
                             Qt::AlignLeft | Qt::TextSingleLine});
        placed.push_back(std::move(row));
        top += rowHeight + 2;
    }
    return placed;
}

std::vector<PlacedBox> layoutAvatar(const QString& sender, const QRectF& nameFrame, const QPaintDevice& device) {
    QStringList initials;
    for (const auto& word : sender.split(' ', Qt::SkipEmptyParts)) initials << word.left(1).toUpper();
    // A colour of its own for every sender.
    const QColor fill = QColor::fromHsv(int(qHash(sender) % 360), 90, 200);
    PlacedBox avatar;
    avatar.bubble = QRectF(nameFrame.left() - 50, nameFrame.top(), 36, 36);
    avatar.fill = fill;
    avatar.radius = 8;
    avatar.bounds = avatar.bubble;
    avatar.parts.push_back({avatar.bubble, initials.join(QString()).left(2), face(labelSize, true, device), Qt::white, Qt::AlignCenter | Qt::TextSingleLine});
    return {avatar};
}

void paintBoxes(QPainter& painter, const std::vector<PlacedBox>& boxes, const QRectF& exposed) {
    for (const auto& box : boxes) {
        if (!box.bounds.adjusted(-2, -2, 2, 2).intersects(exposed)) continue;
        if (!box.bubble.isEmpty()) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(box.fill);
            painter.drawRoundedRect(box.bubble, box.radius, box.radius);
            painter.restore();
        }
        for (const auto& part : box.parts) {
            painter.setFont(part.font);
            painter.setPen(part.ink);
            painter.drawText(part.at, part.flags, part.text);
        }
    }
}

}  // namespace corvaline::desktop
