// The Google Docs pipeline and its field maps: each browser's pipeline, as its row builds it,
// keeps the row's bundle identifier and namespace, a document read reaches the model through the
// plain-text writing contract, and the maps carry case names and lengths, never text.

#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Apps/GoogleDocs/GoogleDocsApp.h"
#include "Tests/Application/Runtime/App/TestRuntimeApp.h"
#include "Apps/GoogleDocs/Diagnostics/GoogleDocsPipelineDiagnostics.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

using Fields = ProductPipelineFields;
using Result = RuntimeAutocompletePipelineMutationResult;

constexpr const char* kDraft = "Agenda for Monday.\nWe will start with";

GoogleDocsSurfaceProductContract docsRead(GoogleDocsDraftSource source, GoogleDocsBrowserKind browser) {
    return {.surfaceID = kSurface,
            .revisionId = 1,
            .browserKind = browser,
            .pageURL = "https://docs.example/d/abc/edit",
            .userDraft = kDraft,
            .draftSource = source};
}

TEST(GoogleDocsPipelineDiagnostics, ProductFieldsNameTheBrowserAndTheDraftSource) {
    const struct {
        GoogleDocsDraftSource source;
        GoogleDocsBrowserKind browser;
        const char* sourceName;
        const char* browserName;
    } cases[] = {
        {GoogleDocsDraftSource::verifiedAXDocumentText, GoogleDocsBrowserKind::chrome, "verifiedAXDocumentText", "chrome"},
        {GoogleDocsDraftSource::verifiedAXDocumentTextRetainingInputBuffer, GoogleDocsBrowserKind::safari,
         "verifiedAXDocumentTextRetainingInputBuffer", "safari"},
        {GoogleDocsDraftSource::verifiedAXDocumentTextPlusInputBuffer, GoogleDocsBrowserKind::chrome,
         "verifiedAXDocumentTextPlusInputBuffer", "chrome"},
        {GoogleDocsDraftSource::inputBuffer, GoogleDocsBrowserKind::safari, "inputBuffer", "safari"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sourceName);
        GoogleDocsSurfaceProductContract read = docsRead(c.source, c.browser);
        read.userDraft = "Dear Zoë 👋";
        EXPECT_EQ(GoogleDocsPipelineDiagnostics::productFields(read),
                  (Fields{{"product.surfaceID", kSurface},
                          {"product.revisionId", "1"},
                          {"product.browserKind", c.browserName},
                          {"product.pageURLLength", "31"},
                          {"product.userDraftLength", "10"},
                          {"product.draftSource", c.sourceName}}));
    }
}

TEST(GoogleDocsPipelineDiagnostics, ProductWritingFieldsCarryLengthsAndTheFrame) {
    PlainTextProductWritingContract contract;
    contract.surfaceID = kSurface;
    contract.revisionId = 3;
    contract.context = "First paragraph.\n";
    contract.userContext = "Second";
    contract.userDraft = "Second line";
    const Fields expected{{"productWriting.surfaceID", kSurface}, {"productWriting.revisionId", "3"}, {"productWriting.contextLength", "17"}, {"productWriting.contextFrameID", "nil"}, {"productWriting.userContextLength", "6"}, {"productWriting.userDraftLength", "11"}};
    EXPECT_EQ(GoogleDocsPipelineDiagnostics::productWritingFields(contract), expected);

    contract.contextFrameID = "frame-1";
    EXPECT_EQ(GoogleDocsPipelineDiagnostics::productWritingFields(contract).at("productWriting.contextFrameID"), "frame-1");
}

class GoogleDocsPipelineTest : public LeasedPipelineTest {
protected:
    void makeDocs(std::string_view appID) {
        makePipeline();
        row = &supportedApp(appID);
        docs = std::make_shared<testing::TestRuntimeApp>();
        docs->writing = [make = GoogleDocsApp::writingContractMaker(*row)](const RuntimeSurfaceContracts& contracts,
                                                                           const std::optional<SuggestionInteraction>& interaction) {
            return RuntimeAppWriting::available(make(contracts, interaction));
        };
    }

    Result updateNow(const GoogleDocsSurfaceProductContract& product) {
        auto contracts = runtimeSurfaceContracts(
            SurfaceContracts<GoogleDocsSurfaceProductContract>{.product = product, .suggestionSurface = readySurface(kDraft)});
        auto task = Task<Result>::start([app = docs, engine = pipeline, contracts, commitFence = fence()]() -> Async<Result> {
            co_return co_await updateSessionWithFullRead(app, engine, contracts, std::nullopt, commitFence, [] { return true; });
        });
        run();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? task.result() : Result::skipped;
    }

    const SupportedApp* row = nullptr;
    std::shared_ptr<testing::TestRuntimeApp> docs;
};

TEST_F(GoogleDocsPipelineTest, EachBrowsersPipelineKeepsItsIdentityAndADocumentReadAsksTheModel) {
    const struct {
        const char* appID;
        const char* bundleId;
        const char* diagnosticNamespace;
        GoogleDocsBrowserKind browser;
    } cases[] = {
        {"google-docs-chrome", "com.google.Chrome", "googleDocsChrome", GoogleDocsBrowserKind::chrome},
        {"google-docs-safari", "com.apple.Safari", "googleDocsSafari", GoogleDocsBrowserKind::safari},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diagnosticNamespace);
        resetScene();
        makeDocs(c.appID);
        EXPECT_EQ(row->bundleId(), c.bundleId);
        EXPECT_EQ(row->diagnosticNamespace, c.diagnosticNamespace);

        EXPECT_EQ(updateNow(docsRead(GoogleDocsDraftSource::verifiedAXDocumentText, c.browser)), Result::committed);
        EXPECT_EQ(model->runs.size(), 1u);
        EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::WaitingInitial>());
    }
}

}  // namespace
}  // namespace corvaline::pipeline_testing
