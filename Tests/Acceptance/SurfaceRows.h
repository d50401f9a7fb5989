#pragma once

// One row per supported surface, as a person meets it: the world and app, the draft typed and the
// suggestion it gets, what Tab types, and what one absorbed key costs in accessibility requests.
// The acceptance table runs every row; the keystroke benchmark times a key on each.

#include <cstddef>
#include <cstdint>

namespace corvaline::acceptance {

struct SurfaceRow {
    const char* name;
    const char* world;        // under Worlds/
    const char* application;  // the world's name for the app
    size_t page = 0;          // the app's page (a browser's tab, a view of the app)
    const char* model;        // the model script, under Models/
    const char* runtimeAdapterID;
    // The field's text before typing, with the caret at `initialCaret`; the draft is typed there.
    const char* initialText = "";
    int64_t initialCaret = 0;
    const char16_t* draft;
    const char* ghostText;
    const char* acceptedUnit;  // what Tab types at the caret
    // What the panel shows after Tab: the rest of the suggestion, or empty when it is gone.
    const char* restAfterTab;
    // The element the page draws its caret as, where the live field is hidden (a document
    // editor's text target); the ghost text starts at its left edge, where the next character
    // goes, rather than after the caret's own width.
    const char* caretElement = nullptr;
    // The accepted text arrives by paste, and the person's pasteboard is theirs again after it.
    bool pastes = false;
    // What the prompt holds before the draft: the conversation, quoted message or subject the app
    // shows, laid out as the surface's writing adapter lays it out; none where it shows nothing.
    const char* conversation = nullptr;
    // One typed key that the suggestion absorbs: the requests made before the rest is drawn, and in
    // all with the key's coalesced refresh.
    size_t requestsBeforeRedraw = 0;
    size_t requestsPerAbsorbedKey = 0;
    // The app is a browser and the surface one of its pages.
    bool browserPage = false;
    // A display refused while the key was in flight is committed when its input resolution
    // completes, before the key's coalesced refresh has read (Google Docs).
    bool commitsWhenInputResolves = false;
};

// The text leaves under a page's field (Teams, Outlook, ChatGPT in Safari, Gmail in Chrome) show
// the text as it stands after every key and after Tab, so the field's next read agrees with them
// and the rest of the suggestion is drawn at the caret. The worlds answer the caret's rectangle
// from the live selection.
inline const SurfaceRow surfaceRows[] = {
    {.name = "Slack", .world = "default.json", .application = "Slack", .model = "slack.json", .runtimeAdapterID = "slack.nativeMac", .draft = u"Thanks for the upd", .ghostText = "ate on the build", .acceptedUnit = "ate", .restAfterTab = " on the build", .conversation = "Grace Hopper: Also the docs build\nGrace Hopper: and the changelog\nAda Lovelace: Checking now\n\nMe: ", .requestsBeforeRedraw = 74, .requestsPerAbsorbedKey = 74},
    {.name = "Teams", .world = "default.json", .application = "Teams", .model = "teams.json", .runtimeAdapterID = "teams.nativeMac", .draft = u"Looks good", .ghostText = " to me", .acceptedUnit = " to", .restAfterTab = " me", .conversation = "Grace Hopper: Did the build pass?\nAda Lovelace: Yes, all green\nShipping it now\n\nMe: ", .requestsBeforeRedraw = 140, .requestsPerAbsorbedKey = 140},
    {.name = "Messages", .world = "default.json", .application = "Messages", .model = "messages.json", .runtimeAdapterID = "messages.nativeMac", .draft = u"See you at", .ghostText = " the station", .acceptedUnit = " the", .restAfterTab = " station", .conversation = "Ada Lovelace: Are we still on for lunch?\nYour iMessage: Yes! Where?\nAda Lovelace: The noodle bar by the station?\n\nMe: ", .requestsBeforeRedraw = 32, .requestsPerAbsorbedKey = 32},
    {.name = "Notes", .world = "default.json", .application = "Notes", .model = "notes.json", .runtimeAdapterID = "notes.nativeMac", .draft = u"Packing list for the weekend", .ghostText = " trip to the lake", .acceptedUnit = " trip", .restAfterTab = " to the lake", .requestsBeforeRedraw = 82, .requestsPerAbsorbedKey = 82},
    {.name = "WhatsApp", .world = "default.json", .application = "WhatsApp", .model = "whatsapp.json", .runtimeAdapterID = "whatsapp.nativeMac", .draft = u"See you the", .ghostText = "re at noon", .acceptedUnit = "re", .restAfterTab = " at noon", .conversation = "Sam: Are we still on for lunch?\nMe: Yes, at noon\nSam: Great\n\nMe: ", .requestsBeforeRedraw = 44, .requestsPerAbsorbedKey = 44},
    {.name = "Outlook", .world = "default.json", .application = "Outlook", .model = "outlook.json", .runtimeAdapterID = "outlook.nativeMac", .draft = u"Sounds good, see you", .ghostText = " on Friday", .acceptedUnit = " on", .restAfterTab = " Friday", .conversation = "Subject: Lunch plans\n\nMessage:\n", .requestsBeforeRedraw = 80, .requestsPerAbsorbedKey = 80},
    {.name = "ChatGPT", .world = "default.json", .application = "ChatGPT", .model = "chatgpt.json", .runtimeAdapterID = "chatgpt.unifiedDesktop.nativeMac", .draft = u"What should I", .ghostText = " pack for the trip", .acceptedUnit = " pack", .restAfterTab = " for the trip", .conversation = "User: Plan a picnic for Saturday\nAssistant: - Grapes\n\nUser: ", .requestsBeforeRedraw = 216, .requestsPerAbsorbedKey = 216},
    {.name = "CodexTask", .world = "default.json", .application = "ChatGPT", .page = 1, .model = "codex.json", .runtimeAdapterID = "codex.nativeMac", .draft = u"Add a test", .ghostText = " for the parser", .acceptedUnit = " for", .restAfterTab = " the parser", .conversation = "User: Fix the build\nAssistant: The linker misses a library.\nUser: Now link it\nAssistant: Linked against the missing library.\n\nUser: ", .requestsBeforeRedraw = 90, .requestsPerAbsorbedKey = 90},
    {.name = "Claude", .world = "default.json", .application = "Claude", .model = "claude.json", .runtimeAdapterID = "claude.nativeMac", .draft = u"What should I", .ghostText = " cook tonight", .acceptedUnit = " cook", .restAfterTab = " tonight", .conversation = "User: Plan a picnic for Saturday\nAssistant: - Grapes\n\nUser: ", .requestsBeforeRedraw = 110, .requestsPerAbsorbedKey = 110},
    {.name = "ChatGPTInChrome", .world = "default.json", .application = "Google Chrome", .model = "chatgpt-chrome.json", .runtimeAdapterID = "chatgpt.chrome.browser", .draft = u"What should I", .ghostText = " read next", .acceptedUnit = " read", .restAfterTab = " next", .conversation = "User: Plan a picnic\nAssistant: Bring bread and fruit.\n\nUser: ", .requestsBeforeRedraw = 94, .requestsPerAbsorbedKey = 94, .browserPage = true},
    // Safari's composer ends with a line feed of its own, kept after the caret.
    {.name = "ChatGPTInSafari", .world = "safari-new-chat.json", .application = "Safari", .model = "chatgpt-safari.json", .runtimeAdapterID = "chatgpt.safari.browser", .initialText = "\n", .draft = u"Hi", .ghostText = " there again", .acceptedUnit = " there", .restAfterTab = " again", .requestsBeforeRedraw = 114, .requestsPerAbsorbedKey = 114, .browserPage = true},
    {.name = "GmailInChrome", .world = "chat-mail-and-docs.json", .application = "Google Chrome", .model = "gmail-chrome.json", .runtimeAdapterID = "gmail.chrome.browser", .draft = u"Sounds good", .ghostText = " to me", .acceptedUnit = " to", .restAfterTab = " me", .conversation = "Subject: Lunch on Friday\n\nFrom: Ada Lovelace\nMessage:\nAre you free on Friday for lunch?\nLet me know.\n\nResponse:\n", .requestsBeforeRedraw = 194, .requestsPerAbsorbedKey = 194, .browserPage = true},
    {.name = "GmailInSafari", .world = "default.json", .application = "Safari", .page = 1, .model = "gmail-safari.json", .runtimeAdapterID = "gmail.safari.browser", .draft = u"Hello team", .ghostText = " and welcome", .acceptedUnit = " and", .restAfterTab = " welcome", .conversation = "Subject: Lunch on Friday\n\nMessage:\n", .requestsBeforeRedraw = 158, .requestsPerAbsorbedKey = 158, .browserPage = true},
};

// Google Docs: the document editor's text ends with the marker line, and the page draws the
// caret itself.
inline const SurfaceRow docsRows[] = {
    {.name = "GoogleDocsInChrome", .world = "default.json", .application = "Google Chrome", .page = 2, .model = "google-docs-chrome.json", .runtimeAdapterID = "googleDocs.chrome", .initialText = "Quarterly notes\nNext steps for the launch review: confirm the date with the design team and ask "
                                                                                                                                                                                                   "the sales lead to share the notes\n\n3F2504E0-4F89-41D3-9A0C-0305E82C3301",
     .initialCaret = 129,
     .draft = u" and the slides",
     .ghostText = " by Friday",
     .acceptedUnit = " by",
     .restAfterTab = " Friday",
     .caretElement = "caret",
     .requestsBeforeRedraw = 87,
     .requestsPerAbsorbedKey = 296,
     .browserPage = true,
     .commitsWhenInputResolves = true},
    {.name = "GoogleDocsInSafari", .world = "default.json", .application = "Safari", .page = 2, .model = "google-docs-safari.json", .runtimeAdapterID = "googleDocs.safari", .initialText = "Quarterly notes \nNext steps\n3F2504E0-4F89-41D3-9A0C-0305E82C3301", .initialCaret = 27, .draft = u" are due", .ghostText = " on Friday", .acceptedUnit = " on", .restAfterTab = " Friday", .caretElement = "caret", .pastes = true, .requestsBeforeRedraw = 68, .requestsPerAbsorbedKey = 136, .browserPage = true, .commitsWhenInputResolves = true},
};

}  // namespace corvaline::acceptance
