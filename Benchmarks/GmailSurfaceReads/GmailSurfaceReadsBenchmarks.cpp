// Gmail reads on the conversation page: the surface-only read the runtime makes on every
// keystroke, through the retained candidate, and the full contracts read of a long reply, which
// also reads the subject, the composer and the answered message. The simulated page answers
// from memory, so the times mostly measure the stand-in; the requests are the adapter's own.

#include "Accessibility/LiveAXReader.h"
#include "Benchmarks/BenchmarkDesktop.h"
#include "Apps/Gmail/Extraction/GmailBrowserSurfaceAdapter.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr const char* pageURL = "https://mail.google.com/mail/u/0/#inbox/FMfcgzQXJWDsKmdp";

struct GmailBench {
    explicit GmailBench(size_t replyLength) {
        benchmarks::BenchmarkDesktop::reset();
        processIdentifier =
            benchmarks::BenchmarkDesktop::launch(std::string(CORVALINE_FIXTURES_DIR) + "/Accessibility/Gmail/chrome-conversation-reply.json");
        host = benchmarks::BenchmarkDesktop::accessibility();
        root = AXUIElement::application(processIdentifier);
        if (replyLength > 0) {
            // One long line that ends with the text of the body's last leaf.
            std::string reply;
            while (reply.size() < replyLength) reply += "thanks again for sorting out the booking, ";
            reply += "Sounds good";
            ax::setAttributeValue(host->element(processIdentifier, "body"), "AXValue", ax::Value::string(reply));
        }
    }
    ~GmailBench() { benchmarks::BenchmarkDesktop::reset(); }

    int32_t processIdentifier = 0;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    std::optional<AXUIElement> root;
    GmailBrowserSurfaceAdapter adapter{GmailBrowserKind::chrome};
};

void gmailSurfaceOnlyRetainedRead(benchmark::State& state) {
    GmailBench bench(0);
    if (!bench.adapter.suggestionSurfaceState(bench.root, std::string(pageURL), 1)) state.SkipWithError("no surface");
    bench.host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        if (!bench.adapter.suggestionSurfaceState(bench.root, std::string(pageURL), 1)) state.SkipWithError("no surface");
        ++reads;
    }
    state.counters["requestsPerRead"] =
        static_cast<double>(bench.host->requests().size()) / static_cast<double>(reads);
}
BENCHMARK(gmailSurfaceOnlyRetainedRead)->Unit(benchmark::kMicrosecond);

void gmailLongReplyContractsRead(benchmark::State& state) {
    GmailBench bench(4000);
    if (!bench.adapter.surfaceContracts(bench.root, std::string(pageURL), 1)) state.SkipWithError("no contracts");
    bench.host->clearRequests();
    int64_t reads = 0;
    for (auto _ : state) {
        if (!bench.adapter.surfaceContracts(bench.root, std::string(pageURL), 1)) state.SkipWithError("no contracts");
        ++reads;
    }
    state.counters["requestsPerRead"] =
        static_cast<double>(bench.host->requests().size()) / static_cast<double>(reads);
}
BENCHMARK(gmailLongReplyContractsRead)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvaline
