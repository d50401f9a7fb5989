#include "AppTable/SupportedAppTable.h"

#include "Apps/Claude/ClaudeApp.h"
#include "Apps/Gmail/GmailApp.h"
#include "Apps/GoogleDocs/GoogleDocsApp.h"
#include "Apps/Messages/MessagesApp.h"
#include "Apps/Notes/NotesApp.h"
#include "Apps/OpenAIDesktop/OpenAIDesktopApps.h"
#include "Apps/Outlook/OutlookApp.h"
#include "Apps/Slack/SlackApp.h"
#include "Apps/Teams/TeamsApp.h"
#include "Apps/WhatsApp/WhatsAppApp.h"

namespace corvaline {

std::vector<SupportedApp> supportedAppTable() {
    return {
        SlackApp::row(),
        TeamsApp::row(),
        MessagesApp::row(),
        NotesApp::row(),
        CodexApp::row(),
        ChatGPTApp::desktopRow(),
        ClaudeApp::row(),
        ChatGPTApp::chromeRow(),
        ChatGPTApp::safariRow(),
        WhatsAppApp::row(),
        OutlookApp::row(),
        GoogleDocsApp::chromeRow(),
        GoogleDocsApp::safariRow(),
        GmailApp::chromeRow(),
        GmailApp::safariRow(),
    };
}

void installSupportedAppTable() {
    // A function-local static: the first call installs, every later one finds it done.
    static const bool installed = (installSupportedApps(supportedAppTable()), true);
    (void)installed;
}

}  // namespace corvaline
