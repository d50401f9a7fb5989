#pragma once

// The two halves of the Chrome render road, each built in a source of its own so that the
// benchmark's compile parses neither and each of those sources parses one heavy header: the
// Calibri document end as the Chrome facade reads it, with the journal that adopted the read
// (GoogleDocsRenderDocument.cpp), and the output executor whose render authorization asks that
// read (GoogleDocsRenderOutput.cpp). Main thread only, on the benchmark's executor.

#include <cstdint>
#include <memory>

namespace corvaline {

struct GoogleDocsChromeRenderSurfaceAuthorizationResult;
struct SuggestionSurfaceState;
class TestExecutor;

namespace benchmarks::docs_render {

class ChromeDocumentEnd final {
public:
    // The facade's read of the launched page's document end, adopted by a fresh journal; absent
    // when the read has no ready placement.
    static std::shared_ptr<ChromeDocumentEnd> read(int32_t processIdentifier);
    ~ChromeDocumentEnd();

    const SuggestionSurfaceState& proof() const;
    // What the runtime host's authorization closure answers: the facade's renewing render
    // authorization over the page and the journal.
    GoogleDocsChromeRenderSurfaceAuthorizationResult renderAuthorization(const SuggestionSurfaceState& current,
                                                                         const SuggestionSurfaceState& rendered);

private:
    struct Parts;
    explicit ChromeDocumentEnd(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

class ChromeRenderRoad final {
public:
    // The Chrome output executor bound to `page`, and the display plan of " today" on its read.
    explicit ChromeRenderRoad(std::shared_ptr<ChromeDocumentEnd> page);
    ~ChromeRenderRoad();
    ChromeRenderRoad(const ChromeRenderRoad&) = delete;
    ChromeRenderRoad& operator=(const ChromeRenderRoad&) = delete;

    // One render of the plan through a new render commit, in a task run until `executor` is idle;
    // whether the suggestion was rendered.
    bool render(TestExecutor& executor);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace benchmarks::docs_render
}  // namespace corvaline
