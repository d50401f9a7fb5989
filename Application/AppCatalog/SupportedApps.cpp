#include "Application/AppCatalog/SupportedApps.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "Pipelines/ChatGPT/ChatGPTPipelineParts.h"
#include "Pipelines/Claude/ClaudePipelineParts.h"
#include "Pipelines/Gmail/GmailPipelineParts.h"
#include "Pipelines/GoogleDocs/GoogleDocsPipelineParts.h"
#include "Pipelines/Messages/MessagesPipelineParts.h"
#include "Pipelines/Notes/NotesPipelineParts.h"
#include "Pipelines/Outlook/OutlookPipelineParts.h"
#include "Pipelines/Slack/SlackPipelineParts.h"
#include "Pipelines/Teams/TeamsPipelineParts.h"
#include "Pipelines/WhatsApp/WhatsAppPipelineParts.h"
#include "RuntimeAdapters/ChatGPT/ChatGPTRuntimeParts.h"
#include "RuntimeAdapters/Claude/ClaudeRuntimeParts.h"
#include "RuntimeAdapters/Codex/CodexRuntimeParts.h"
#include "RuntimeAdapters/Common/NativeMacAppRuntimeParts.h"
#include "RuntimeAdapters/Gmail/GmailRuntimeParts.h"
#include "RuntimeAdapters/GoogleDocs/Core/GoogleDocsRuntimeParts.h"
#include "RuntimeAdapters/Messages/MessagesRuntimeParts.h"
#include "RuntimeAdapters/Notes/NotesRuntimeParts.h"
#include "RuntimeAdapters/Outlook/OutlookRuntimeParts.h"
#include "RuntimeAdapters/Slack/SlackRuntimeParts.h"
#include "RuntimeAdapters/Teams/TeamsRuntimeParts.h"
#include "RuntimeAdapters/WhatsApp/WhatsAppRuntimeParts.h"

namespace corvaline {

namespace {

[[noreturn]] void invalidTable(const char* what, std::string_view id) {
    std::fprintf(stderr, "SupportedApps: %s: %.*s\n", what, static_cast<int>(id.size()), id.data());
    std::abort();
}

const std::vector<RuntimeHost>& hostTable() {
    static const std::vector<RuntimeHost>* const table = new std::vector<RuntimeHost>{
        {RuntimeHostID::slack, "com.tinyspeck.slackmacgap", "Slack"},
        {RuntimeHostID::teams, "com.microsoft.teams2", "Microsoft Teams"},
        {RuntimeHostID::messages, "com.apple.MobileSMS", "Messages"},
        {RuntimeHostID::notes, "com.apple.Notes", "Notes"},
        {RuntimeHostID::openAIDesktop, "com.openai.codex", "ChatGPT"},
        {RuntimeHostID::claude, "com.anthropic.claudefordesktop", "Claude"},
        {RuntimeHostID::whatsApp, "net.whatsapp.WhatsApp", "WhatsApp"},
        {RuntimeHostID::outlook, "com.microsoft.Outlook", "Microsoft Outlook"},
        {RuntimeHostID::chrome, "com.google.Chrome", "Google Chrome"},
        {RuntimeHostID::safari, "com.apple.Safari", "Safari"},
    };
    return *table;
}

std::vector<SupportedApp> appTable() {
    return {
        {.id = "slack",
         .displayName = "Slack",
         .host = RuntimeHostID::slack,
         .runtimeAdapterID = "slack.nativeMac",
         .diagnosticNamespace = "slack",
         .refreshDelayNanoseconds = 35'000'000,
         .activatesWebAccessibility = true,
         .writingKind = AppWritingKind::chat,
         .makeSurfaceReader = &SlackRuntimeParts::surfaceReader,
         .makeOutputExecutor = &SlackRuntimeParts::outputExecutor,
         .makeProductAdapter = &SlackPipelineParts::productAdapter,
         .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter},
        {.id = "teams",
         .displayName = "Microsoft Teams",
         .host = RuntimeHostID::teams,
         .runtimeAdapterID = "teams.nativeMac",
         .diagnosticNamespace = "teams",
         .activatesWebAccessibility = true,
         .writingKind = AppWritingKind::chat,
         .makeSurfaceReader = &TeamsRuntimeParts::surfaceReader,
         .makeOutputExecutor = &TeamsRuntimeParts::outputExecutor,
         .makeProductAdapter = &TeamsPipelineParts::productAdapter,
         .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter},
        {.id = "messages",
         .displayName = "Messages",
         .host = RuntimeHostID::messages,
         .runtimeAdapterID = "messages.nativeMac",
         .diagnosticNamespace = "messages",
         .writingKind = AppWritingKind::chat,
         .makeSurfaceReader = &MessagesRuntimeParts::surfaceReader,
         .makeOutputExecutor = &MessagesRuntimeParts::outputExecutor,
         .makeProductAdapter = &MessagesPipelineParts::productAdapter,
         .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter},
        // Notes keeps a draft truth on its one surface adapter: its adapter builds reader and executor.
        {.id = "notes",
         .displayName = "Notes",
         .host = RuntimeHostID::notes,
         .runtimeAdapterID = "notes.nativeMac",
         .diagnosticNamespace = "notes",
         .writingKind = AppWritingKind::plainText,
         .makeProductAdapter = &NotesPipelineParts::productAdapter,
         .makeRuntimeAdapter = &NotesRuntimeParts::runtimeAdapter},
        // Codex has a pipeline of its own, which may refuse a read.
        {.id = "codex-desktop",
         .displayName = "Codex",
         .host = RuntimeHostID::openAIDesktop,
         .runtimeAdapterID = "codex.nativeMac",
         .diagnosticNamespace = "codex",
         .writingKind = AppWritingKind::chat,
         .makeRuntimeAdapter = &CodexRuntimeParts::runtimeAdapter},
        {.id = "chatgpt-desktop",
         .displayName = "ChatGPT",
         .host = RuntimeHostID::openAIDesktop,
         .runtimeAdapterID = "chatgpt.unifiedDesktop.nativeMac",
         .diagnosticNamespace = "chatgpt.unifiedDesktop",
         .writingKind = AppWritingKind::chat,
         .makeProductAdapter = &ChatGPTPipelineParts::productAdapter,
         .makeRuntimeAdapter = &ChatGPTRuntimeParts::runtimeAdapter},
        {.id = "claude",
         .displayName = "Claude",
         .host = RuntimeHostID::claude,
         .runtimeAdapterID = "claude.nativeMac",
         .diagnosticNamespace = "claude",
         .activatesWebAccessibility = true,
         .writingKind = AppWritingKind::chat,
         .repeatsBufferedTabOnlyOnLiveSurface = true,
         .makeSurfaceReader = &ClaudeRuntimeParts::surfaceReader,
         .makeOutputExecutor = &ClaudeRuntimeParts::outputExecutor,
         .makeProductAdapter = &ClaudePipelineParts::productAdapter,
         .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter},
        {.id = "chatgpt-chrome",
         .displayName = "ChatGPT in Chrome",
         .host = RuntimeHostID::chrome,
         .runtimeAdapterID = "chatgpt.chrome.browser",
         .diagnosticNamespace = "chatgptChrome",
         .writingKind = AppWritingKind::chat,
         .makeProductAdapter = &ChatGPTPipelineParts::productAdapter,
         .makeRuntimeAdapter = &ChatGPTRuntimeParts::browserRuntimeAdapter},
        {.id = "chatgpt-safari",
         .displayName = "ChatGPT in Safari",
         .host = RuntimeHostID::safari,
         .runtimeAdapterID = "chatgpt.safari.browser",
         .diagnosticNamespace = "chatgptSafari",
         .writingKind = AppWritingKind::chat,
         .makeProductAdapter = &ChatGPTPipelineParts::productAdapter,
         .makeRuntimeAdapter = &ChatGPTRuntimeParts::browserRuntimeAdapter},
        {.id = "whatsapp",
         .displayName = "WhatsApp",
         .host = RuntimeHostID::whatsApp,
         .runtimeAdapterID = "whatsapp.nativeMac",
         .diagnosticNamespace = "whatsapp",
         .eventNamespace = "whatsApp",
         .writingKind = AppWritingKind::chat,
         .makeSurfaceReader = &WhatsAppRuntimeParts::surfaceReader,
         .makeOutputExecutor = &WhatsAppRuntimeParts::outputExecutor,
         .makeProductAdapter = &WhatsAppPipelineParts::productAdapter,
         .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter},
        {.id = "outlook",
         .displayName = "Microsoft Outlook",
         .routerName = "Outlook",
         .host = RuntimeHostID::outlook,
         .runtimeAdapterID = "outlook.nativeMac",
         .diagnosticNamespace = "outlook",
         .writingKind = AppWritingKind::email,
         .makeSurfaceReader = &OutlookRuntimeParts::surfaceReader,
         .makeOutputExecutor = &OutlookRuntimeParts::outputExecutor,
         .makeProductAdapter = &OutlookPipelineParts::productAdapter,
         .makeRuntimeAdapter = &NativeMacAppRuntimeParts::runtimeAdapter},
        // The Docs runtime switches Chrome's web accessibility on itself.
        {.id = "google-docs-chrome",
         .displayName = "Google Docs in Chrome",
         .host = RuntimeHostID::chrome,
         .runtimeAdapterID = "googleDocs.chrome",
         .diagnosticNamespace = "googleDocsChrome",
         .refreshDelayNanoseconds = 80'000'000,
         .activatesWebAccessibility = true,
         .writingKind = AppWritingKind::plainText,
         .makeProductAdapter = &GoogleDocsPipelineParts::productAdapter,
         .makeRuntimeAdapter = &GoogleDocsRuntimeParts::chromeRuntimeAdapter},
        {.id = "google-docs-safari",
         .displayName = "Google Docs in Safari",
         .host = RuntimeHostID::safari,
         .runtimeAdapterID = "googleDocs.safari",
         .diagnosticNamespace = "googleDocsSafari",
         .refreshDelayNanoseconds = 80'000'000,
         .writingKind = AppWritingKind::plainText,
         .makeProductAdapter = &GoogleDocsPipelineParts::productAdapter,
         .makeRuntimeAdapter = &GoogleDocsRuntimeParts::safariRuntimeAdapter},
        {.id = "gmail-chrome",
         .displayName = "Gmail in Chrome",
         .host = RuntimeHostID::chrome,
         .runtimeAdapterID = "gmail.chrome.browser",
         .diagnosticNamespace = "gmailChrome",
         .writingKind = AppWritingKind::email,
         .makeProductAdapter = &GmailPipelineParts::productAdapter,
         .makeRuntimeAdapter = &GmailRuntimeParts::runtimeAdapter},
        {.id = "gmail-safari",
         .displayName = "Gmail in Safari",
         .host = RuntimeHostID::safari,
         .runtimeAdapterID = "gmail.safari.browser",
         .diagnosticNamespace = "gmailSafari",
         .writingKind = AppWritingKind::email,
         .makeProductAdapter = &GmailPipelineParts::productAdapter,
         .makeRuntimeAdapter = &GmailRuntimeParts::runtimeAdapter},
    };
}

// Every row names a host of the table, and ids are unique; a row that builds its runtime through
// the generic native adapter gives all three part factories.
const std::vector<SupportedApp>* checkedApps() {
    auto* apps = new std::vector<SupportedApp>(appTable());
    std::set<std::string_view> ids;
    std::set<std::string_view> runtimeAdapterIDs;
    for (const SupportedApp& app : *apps) {
        if (app.id.empty() || !ids.insert(app.id).second) invalidTable("app id empty or duplicate", app.id);
        if (!runtimeAdapterIDs.insert(app.runtimeAdapterID).second) invalidTable("runtime adapter id duplicate", app.id);
        bool hosted = false;
        for (const RuntimeHost& host : hostTable()) hosted = hosted || host.id == app.host;
        if (!hosted) invalidTable("app without a host", app.id);
        if (!app.makeRuntimeAdapter) invalidTable("app without a runtime adapter factory", app.id);
        if (app.makeRuntimeAdapter == &NativeMacAppRuntimeParts::runtimeAdapter &&
            (!app.makeSurfaceReader || !app.makeOutputExecutor || !app.makeProductAdapter)) {
            invalidTable("generic native app without its part factories", app.id);
        }
    }
    return apps;
}

}  // namespace

const RuntimeHost& SupportedApp::runtimeHost() const { return corvaline::runtimeHost(host); }

const std::vector<RuntimeHost>& runtimeHosts() { return hostTable(); }

// Built on first use; a function-local static is safe when that happens on several threads.
const std::vector<SupportedApp>& supportedApps() {
    static const std::vector<SupportedApp>* const apps = checkedApps();
    return *apps;
}

const SupportedApp& supportedApp(std::string_view id) {
    for (const SupportedApp& app : supportedApps()) {
        if (app.id == id) return app;
    }
    invalidTable("no app with the id", id);
}

const RuntimeHost& runtimeHost(RuntimeHostID id) {
    for (const RuntimeHost& host : hostTable()) {
        if (host.id == id) return host;
    }
    invalidTable("no host with the id", name(id));
}

}  // namespace corvaline
