#pragma once

// Each supported app's bundle identifier and display name, as the runtime adapters and product
// pipelines match and name it. The browser products live inside a browser and carry only a
// display name; their bundle identifier is the browser's.

#include <string_view>

namespace corvaline {

struct SlackAppIdentity {
    SlackAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.tinyspeck.slackmacgap";
    static constexpr std::string_view displayName = "Slack";
};

struct TeamsAppIdentity {
    TeamsAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.microsoft.teams2";
    static constexpr std::string_view displayName = "Microsoft Teams";
};

struct MessagesAppIdentity {
    MessagesAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.apple.MobileSMS";
    static constexpr std::string_view displayName = "Messages";
};

struct NotesAppIdentity {
    NotesAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.apple.Notes";
    static constexpr std::string_view displayName = "Notes";
};

struct OpenAIDesktopAppIdentity {
    OpenAIDesktopAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.openai.codex";
    static constexpr std::string_view displayName = "ChatGPT";
};

struct ClaudeAppIdentity {
    ClaudeAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.anthropic.claudefordesktop";
    static constexpr std::string_view displayName = "Claude";
};

struct WhatsAppAppIdentity {
    WhatsAppAppIdentity() = delete;
    static constexpr std::string_view bundleId = "net.whatsapp.WhatsApp";
    static constexpr std::string_view displayName = "WhatsApp";
};

struct OutlookAppIdentity {
    OutlookAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.microsoft.Outlook";
    static constexpr std::string_view displayName = "Microsoft Outlook";
};

struct ChromeHostAppIdentity {
    ChromeHostAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.google.Chrome";
    static constexpr std::string_view displayName = "Google Chrome";
};

struct SafariHostAppIdentity {
    SafariHostAppIdentity() = delete;
    static constexpr std::string_view bundleId = "com.apple.Safari";
    static constexpr std::string_view displayName = "Safari";
};

struct ChatGPTChromeAppIdentity {
    ChatGPTChromeAppIdentity() = delete;
    static constexpr std::string_view displayName = "ChatGPT in Chrome";
};

struct ChatGPTSafariAppIdentity {
    ChatGPTSafariAppIdentity() = delete;
    static constexpr std::string_view displayName = "ChatGPT in Safari";
};

struct GmailChromeAppIdentity {
    GmailChromeAppIdentity() = delete;
    static constexpr std::string_view displayName = "Gmail in Chrome";
};

struct GmailSafariAppIdentity {
    GmailSafariAppIdentity() = delete;
    static constexpr std::string_view displayName = "Gmail in Safari";
};

struct GoogleDocsChromeAppIdentity {
    GoogleDocsChromeAppIdentity() = delete;
    static constexpr std::string_view displayName = "Google Docs in Chrome";
};

struct GoogleDocsSafariAppIdentity {
    GoogleDocsSafariAppIdentity() = delete;
    static constexpr std::string_view displayName = "Google Docs in Safari";
};

}  // namespace corvaline
