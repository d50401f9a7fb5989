#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailPriorMessageContextExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Network/URLComponents.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

const std::set<std::string>& GmailPriorMessageContextExtractor::messageContainerClasses() {
    static const std::set<std::string> classes{"h7", "ie", "j23lnd"};
    return classes;
}

const std::set<std::string>& GmailPriorMessageContextExtractor::senderHeadingClasses() {
    static const std::set<std::string> classes{"iw", "gFxsud"};
    return classes;
}

const std::set<std::string>& GmailPriorMessageContextExtractor::chromeMessageBodyClasses() {
    static const std::set<std::string> classes{"a3s", "aiL"};
    return classes;
}

const std::set<std::string>& GmailPriorMessageContextExtractor::safariBodyEndClasses() {
    static const std::set<std::string> classes{"yj6qo", "adL", "WhmR8e", "aoI"};
    return classes;
}

std::optional<SurfaceContextContinuityProof> GmailPriorMessageContextExtractor::conversationContinuityProof(
    std::string_view pageURL) {
    auto text = text::trimmingWhiteSpaceAndNewlines(pageURL);
    if (const auto compose = text.find("?compose="); compose != std::string_view::npos) text = text.substr(0, compose);
    const auto url = URLComponents::parse(text);
    if (!url || !url->host() || text::lowercased(*url->host()) != GmailBrowserURLExtractor::gmailWebHost) {
        return std::nullopt;
    }
    if (!url->fragment()) return std::nullopt;
    std::string_view fragment = *url->fragment();
    fragment = fragment.substr(0, fragment.find('?'));
    std::vector<std::string_view> parts;
    while (!fragment.empty()) {
        const auto slash = fragment.find('/');
        const auto part = fragment.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        fragment = fragment.substr(slash + 1);
    }
    if (parts.size() < 2) return std::nullopt;
    std::string identity = url->path() + "#";
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) identity += "/";
        identity += parts[index];
    }
    return SurfaceContextContinuityProof{std::move(identity)};
}

namespace {

// Whether the text's first or last character is white space, whatever its encoded length (a
// no-break space, a thin space, an ideographic space, a line separator).
bool startsWithWhiteSpace(std::string_view text) { return text::isWhiteSpaceCharacter(text); }

bool endsWithWhiteSpace(std::string_view text) { return text::isWhiteSpaceCharacter(text::lastGrapheme(text)); }

}  // namespace

std::string GmailPriorMessageContextExtractor::mechanicallyReconstructedBody(
    const std::vector<BodyTextFragment>& fragments) {
    if (fragments.empty()) return {};
    std::string text = fragments.front().text;
    for (size_t index = 1; index < fragments.size(); ++index) {
        const auto& previous = fragments[index - 1];
        const auto& next = fragments[index];
        if (!previous.frame || !next.frame) {
            text += "\n";
        } else {
            const auto& a = *previous.frame;
            const auto& b = *next.frame;
            const double overlap = std::max(0.0, std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y));
            const double smaller = std::min(a.height, b.height);
            const double ratio = smaller >= 1 ? overlap / smaller : overlap;
            if (!(ratio >= 0.55)) {
                text += "\n";
            } else if (!endsWithWhiteSpace(previous.text) && !startsWithWhiteSpace(next.text) &&
                       b.x - (a.x + a.width) > 2) {
                text += " ";
            }
        }
        text += next.text;
    }
    return text;
}

GmailPriorMessageContextExtractor::Read GmailPriorMessageContextExtractor::bodyOutcome(
    const BodyRead& body, const std::optional<std::string>& sender,
    const std::optional<SurfaceContextContinuityProof>& proof) {
    const auto unavailable = [&](SurfaceContextUnavailableReason reason) {
        return Read{Evidence::unavailable(SurfaceContextUnavailability{.reason = reason, .continuityProof = proof})};
    };
    if (const auto* text = std::get_if<BodyText>(&body.value)) {
        return Read{Evidence::proven(
            {ContextTextBlock{.text = text->text, .speakerLabel = sender, .displayText = std::nullopt, .proximityRank = 1}},
            SurfaceContextReadProof{proof})};
    }
    if (std::holds_alternative<BodyEmpty>(body.value)) return Read{Evidence::provenEmpty(SurfaceContextReadProof{proof})};
    if (std::holds_alternative<UnsupportedStructure>(body.value)) {
        return unavailable(SurfaceContextUnavailableReason::unsupportedStructure);
    }
    return unavailable(SurfaceContextUnavailableReason::readFailed);
}

}  // namespace corvaline
