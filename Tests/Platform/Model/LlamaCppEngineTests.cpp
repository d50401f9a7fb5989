#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/LlamaCppInferenceBackend.h"
#include "Platform/Model/Internal/GgufFile.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/UnicodeText.h"
#include "Tests/Platform/Model/ModelTestSupport.h"
#include "Tests/Platform/Model/TinyGgufWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numeric>
#include <thread>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::TemporaryDirectory;
using testing::TinyGgufSpec;

const std::vector<std::string>& words() {
    static const std::vector<std::string> list = {"Could", "you", "please", "contact", "confirm", "the", "Thanks",
                                                  "for", "your", "help", "we", "will", "send", "it",
                                                  "today", "I", "am", "at", "home", "caf\xC3\xA9"};
    return list;
}

// Every logit is this preference times the same positive constant (see TinyGgufSpec). The
// runner-up of a free choice, " today", comes after " the" in the vocabulary, so the margin
// shows whether the search for the two best went on past the best.
float preference(const std::string& text) {
    if (text == " the") return 0.5f;
    if (text == " today") return 0.4f;
    if (text == " contact") return 0.3f;
    if (text == " confirm") return 0.25f;
    if (text == " con") return 0.1f;
    return 0.0f;
}

// The models every test shares, written once into a temporary directory.
struct Models {
    Models() {
        TinyGgufSpec spec{.words = words()};
        testing::writeTinyGguf(randomPath(), spec);
        spec.preference = preference;
        testing::writeTinyGguf(arrangedPath(), spec);
    }
    std::filesystem::path randomPath() const { return directory.path / "random.gguf"; }
    std::filesystem::path arrangedPath() const { return directory.path / "arranged.gguf"; }
    TemporaryDirectory directory;
};

// Destroyed when the process ends, which removes the directory.
const Models& models() {
    static const Models shared;
    return shared;
}

InferenceExecutionRequest requestFor(std::string prompt, int64_t budget, std::string id, std::string scope = "surface-1") {
    return InferenceExecutionRequest{.prompt = std::move(prompt),
                                     .maximumTokenCount = budget,
                                     .cacheScope = InferenceCacheScope(std::move(scope)),
                                     .cancellationID = {std::move(id)}};
}

// The mechanics are tested without the confidence stop, so that runs go on for their budget.
// The mechanics are counted token by token as the model chooses them, so each token shows as it
// comes (whole words are tested on their own).
LlamaCppBackendOptions smallOptions(ModelGenerationStop stop = {.minimumTokenProbability = 0}, bool wholeWords = false) {
    return {.stop = stop,
            .threads = 1,
            .contextTokens = 512,
            .maximumScopes = 4,
            .batchTokens = 64,
            .firstPromptTokens = 0,
            .wholeWords = wholeWords};
}

class LlamaCppEngineTest : public ::testing::Test {
public:
    explicit LlamaCppEngineTest(const std::filesystem::path& model = models().randomPath(),
                                InferenceEngine::Options options = {}) {
        backend = LlamaCppInferenceBackend::makeForFile(model.string(), smallOptions());
        engine = InferenceEngine::make(backend, options);
    }

    bool load() {
        auto task = Task<bool>::start([engine = engine]() -> Async<bool> {
            co_await engine->load();
            co_return co_await engine->ready();
        });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    }

    std::optional<std::string> loadFailure() {
        auto task = Task<std::optional<std::string>>::start([engine = engine]() -> Async<std::optional<std::string>> {
            co_await engine->load();
            co_return co_await engine->lastLoadFailureDescription();
        });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    }

    InferenceExecutionResult execute(InferenceExecutionRequest request) {
        auto task = Task<InferenceExecutionResult>::start([engine = engine, request]() { return engine->executeRaw(request, nullptr); });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    }

    // The tokens the backend evaluates for one run.
    uint64_t evaluationsOf(InferenceExecutionRequest request) {
        const uint64_t before = backend->evaluatedTokenCount();
        execute(std::move(request));
        return backend->evaluatedTokenCount() - before;
    }

    std::string joinedText(const std::vector<int32_t>& tokens) const {
        std::string text;
        for (int32_t token : tokens) text += backend->tokenText(token);
        return text;
    }

    TestExecutor executor;
    std::shared_ptr<LlamaCppInferenceBackend> backend;
    std::shared_ptr<InferenceEngine> engine;
};

TEST_F(LlamaCppEngineTest, LoadsAGgufAndTokenisesItsText) {
    ASSERT_TRUE(load());
    const std::vector<int32_t> tokens = backend->tokenize("Could you please contact");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(backend->tokenText(tokens.front()), "");  // the start token
    EXPECT_EQ(joinedText(tokens), " Could you please contact");
    // A word the vocabulary lacks falls back to its bytes, and still spells itself.
    EXPECT_EQ(joinedText(backend->tokenize("zebra")), " zebra");
    EXPECT_EQ(joinedText(backend->tokenize("caf\xC3\xA9s")), " caf\xC3\xA9s");

    const InferenceExecutionResult result = execute(requestFor("Thanks for your", 4, "load-1"));
    EXPECT_EQ(result.status, InferenceExecutionStatus::completed);
    ASSERT_TRUE(result.facts.has_value());
    EXPECT_EQ(result.facts->generatedTokenCount(), 4);
    EXPECT_EQ(result.facts->generationTermination(), InferenceGenerationTermination::visibleTokenBudget);
    for (const InferenceVisibleTokenFact& fact : result.facts->visibleTokenFacts()) {
        EXPECT_GT(fact.rawValidVocabularyTokenProbability.value_or(0), 0.0f);
        EXPECT_LE(fact.rawValidVocabularyTokenProbability.value_or(2), 1.0f);
        EXPECT_GT(fact.rawValidVocabularyEntropyNats.value_or(0), 0.0f);
        EXPECT_GE(fact.rawValidVocabularyTop1ToTop2LogitMargin.value_or(-1), 0.0f);
        EXPECT_EQ(fact.modelOutputVocabularySize, static_cast<int64_t>(testing::tinyGgufVocabulary({.words = words()}).tokens.size()));
    }
    // Random weights choose byte tokens too: what comes out is still whole characters.
    for (const char* prompt : {"Thanks", "caf\xC3\xA9", "we will", "I am at home."}) {
        const InferenceExecutionResult run = execute(requestFor(prompt, 12, std::string("bytes-") + prompt));
        EXPECT_TRUE(text::isValidUTF8(run.text.value_or(""))) << prompt;
        for (const InferenceVisibleTokenFact& fact : run.facts->visibleTokenFacts()) EXPECT_TRUE(text::isValidUTF8(fact.text));
    }
    // Greedy: the same prompt gives the same continuation, cached or not.
    EXPECT_EQ(execute(requestFor("Thanks for your", 4, "load-2")).text, result.text);
    engine->requestCacheInvalidation(std::nullopt);
    EXPECT_EQ(execute(requestFor("Thanks for your", 4, "load-3")).text, result.text);
}

TEST_F(LlamaCppEngineTest, RefusesAMissingTruncatedOrForeignFileWithAClearError) {
    const std::string whole = testing::readFile(models().randomPath());
    TemporaryDirectory directory;
    struct Case {
        std::string label;
        std::optional<std::string> bytes;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "could not be read"},
        {"empty", std::string(), "it is not a GGUF model file"},
        {"foreign", std::string("Trie Language Model and other things that are not GGUF"), "it is not a GGUF model file"},
        {"header cut short", whole.substr(0, 200), "its GGUF header is damaged or incomplete"},
        {"weights cut short", whole.substr(0, whole.size() - 4096), "it is truncated: its tensors need"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = directory.path / (c.label + ".gguf");
        if (c.bytes) testing::writeFile(path, *c.bytes);
        backend = LlamaCppInferenceBackend::makeForFile(path.string(), smallOptions());
        engine = InferenceEngine::make(backend);
        const std::optional<std::string> failure = loadFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->find("The model file " + c.label + ".gguf"), std::string::npos) << *failure;
        EXPECT_NE(failure->find(c.failure), std::string::npos) << *failure;
        EXPECT_EQ(execute(requestFor("Thanks", 2, "refused")).reason, std::string(InferenceExecutionReason::modelNotLoaded));
    }
}

// Files whose header is whole but whose shape the runtime's loader would assert on, ending the
// process: each is refused with its reason, and a whole model loads after them.
TEST_F(LlamaCppEngineTest, RefusesAModelTheRuntimeWouldStopOnWithItsReason) {
    TemporaryDirectory directory;
    const auto vocabulary = testing::tinyGgufVocabulary({.words = words()});
    auto setTokens = [vocabulary](gguf_context* gguf, size_t repeated) {
        std::vector<const char*> names;
        for (const std::string& token : vocabulary.tokens) names.push_back(token.c_str());
        names[repeated] = names[repeated - 1];
        gguf_set_arr_str(gguf, "tokenizer.ggml.tokens", names.data(), names.size());
    };
    struct Case {
        std::string label;
        std::function<void(gguf_context*)> edit;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"no layers", [](gguf_context* g) { gguf_set_val_u32(g, "llama.block_count", 0); }, "it names 0 layers (1 to 512 can be loaded)"},
        {"513 layers", [](gguf_context* g) { gguf_set_val_u32(g, "llama.block_count", 513); }, "it names 513 layers (1 to 512 can be loaded)"},
        {"a million layers", [](gguf_context* g) { gguf_set_val_u32(g, "llama.block_count", 1000000); },
         "it names 1000000 layers (1 to 512 can be loaded)"},
        {"layer count as text", [](gguf_context* g) { gguf_set_val_str(g, "llama.block_count", "2"); },
         "its layer count is not a number"},
        {"repeated token", [&](gguf_context* g) { setTokens(g, 300); }, "its vocabulary repeats the token at 300"},
        {"repeated empty token", [&](gguf_context* g) {
             std::vector<const char*> names;
             for (const std::string& token : vocabulary.tokens) names.push_back(token.c_str());
             names[4] = "";
             names[5] = "[EMPTY_4]";
             gguf_set_arr_str(g, "tokenizer.ggml.tokens", names.data(), names.size());
         },
         "its vocabulary repeats the token at 5"},
        {"short scores", [&](gguf_context* g) {
             gguf_set_arr_data(g, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, vocabulary.scores.data(), 3);
         },
         "its vocabulary's tokenizer.ggml.scores do not match its tokens"},
        {"no key heads in a layer", [](gguf_context* g) {
             const uint32_t keyHeads[] = {2, 0};
             gguf_set_arr_data(g, "llama.attention.head_count_kv", GGUF_TYPE_UINT32, keyHeads, 2);
         },
         "its attention head counts are invalid (4 heads, 0 key heads in layer 1)"},
        {"more experts used than held", [](gguf_context* g) {
             gguf_set_val_u32(g, "llama.expert_count", 2);
             gguf_set_val_u32(g, "llama.expert_used_count", 3);
         },
         "its expert counts are invalid (3 used of 2)"},
        {"word-piece tokenizer", [](gguf_context* g) { gguf_set_val_str(g, "tokenizer.ggml.model", "bert"); }, "its tokenizer \"bert\" is not supported"},
        {"recurrent tokenizer", [](gguf_context* g) { gguf_set_val_str(g, "tokenizer.ggml.model", "rwkv"); }, "its tokenizer \"rwkv\" is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = directory.path / "hostile.gguf";
        std::filesystem::copy_file(models().randomPath(), path, std::filesystem::copy_options::overwrite_existing);
        testing::editGgufMetadata(path, c.edit);
        backend = LlamaCppInferenceBackend::makeForFile(path.string(), smallOptions());
        engine = InferenceEngine::make(backend);
        const std::optional<std::string> failure = loadFailure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, "The model file hostile.gguf cannot be loaded: " + c.failure);
    }
    // The rewriting itself keeps a model whole.
    const auto path = directory.path / "rewritten.gguf";
    std::filesystem::copy_file(models().randomPath(), path);
    testing::editGgufMetadata(path, [](gguf_context* g) { gguf_set_val_str(g, "general.name", "rewritten"); });
    backend = LlamaCppInferenceBackend::makeForFile(path.string(), smallOptions());
    engine = InferenceEngine::make(backend);
    EXPECT_TRUE(load());
}

// An assertion of the runtime that the checks did not foresee still ends the process, in one line
// that says so, not with a debugger attached and a backtrace.
TEST(LlamaCppRuntimeDeathTest, AnUnforeseenAssertionIsReportedInOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            model::installLlamaCppLog();
            ggml_abort("loader.cpp", 12, "GGML_ASSERT(%s) failed", "n_layer > 0");
        },
        "corvaline: the model runtime stopped the process: .*GGML_ASSERT\\(n_layer > 0\\) failed");
}

// The arranged model: its choices are known (" the" after anything that is not a word being
// typed), so every count and every fact below is exact.
class ArrangedLlamaCppEngineTest : public LlamaCppEngineTest {
public:
    ArrangedLlamaCppEngineTest() : LlamaCppEngineTest(models().arrangedPath()) {}

    // The distribution the arranged model gives after any prompt: each logit is the token's
    // preference times the gain of the final norm over a one-hot residual.
    struct Expected {
        std::vector<double> probability;
        double entropy = 0;
    };
    Expected expected() const {
        const double gain = 1.0 / std::sqrt(1.0 / 64 + 1e-5);
        const auto vocabulary = testing::tinyGgufVocabulary({.words = words()});
        Expected e;
        double sum = 0;
        for (const std::string& token : vocabulary.tokens) {
            e.probability.push_back(std::exp(gain * preference(testing::tinyGgufTokenText(token))));
            sum += e.probability.back();
        }
        for (double& p : e.probability) {
            p /= sum;
            e.entropy -= p * std::log(p);
        }
        return e;
    }
    int32_t tokenOf(const std::string& text) const {
        const auto vocabulary = testing::tinyGgufVocabulary({.words = words()});
        for (size_t i = 0; i < vocabulary.tokens.size(); ++i) {
            if (testing::tinyGgufTokenText(vocabulary.tokens[i]) == text) return static_cast<int32_t>(i);
        }
        return -1;
    }
};

TEST_F(ArrangedLlamaCppEngineTest, AKeptCacheEvaluatesOnlyTheNewTokens) {
    ASSERT_TRUE(load());
    // Full stops: no token of either prompt is taken back for healing.
    const std::string first = "Thanks for your help today, we will send it.";
    const std::string second = first + " I am at home.";
    const uint64_t budget = 3;
    // The first run evaluates its prompt, then each chosen token but the last.
    EXPECT_EQ(evaluationsOf(requestFor(first, budget, "kept-1")), backend->tokenize(first).size() + budget - 1);

    // Typing on: the prompt shares every token of the first; only the new ones are evaluated.
    const std::vector<int32_t> before = backend->tokenize(first);
    const std::vector<int32_t> after = backend->tokenize(second);
    ASSERT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    const uint64_t kept = evaluationsOf(requestFor(second, budget, "kept-2"));
    EXPECT_EQ(kept, after.size() - before.size() + budget - 1);

    // The same after the cache was invalidated: the whole prompt again.
    engine->requestCacheInvalidation(InferenceExecutionCancellationID{"kept-2"});
    const uint64_t invalidated = evaluationsOf(requestFor(second, budget, "kept-3"));
    EXPECT_EQ(invalidated, after.size() + budget - 1);
    EXPECT_LT(kept, invalidated);

    // Each scope keeps its own; a different prompt in a scope keeps only the common prefix.
    EXPECT_EQ(evaluationsOf(requestFor("I am at home.", budget, "other-1", "surface-2")),
              backend->tokenize("I am at home.").size() + budget - 1);
    EXPECT_EQ(evaluationsOf(requestFor(second, budget, "kept-4")), budget);  // the last prompt token again, for its logits
    const std::string changed = "Thanks for your help today, I am at home.";
    size_t common = 0;
    const std::vector<int32_t> changedTokens = backend->tokenize(changed);
    while (common < after.size() && common < changedTokens.size() && after[common] == changedTokens[common]) ++common;
    EXPECT_EQ(evaluationsOf(requestFor(changed, budget, "kept-5")), changedTokens.size() - common + budget - 1);

    // Four scopes are kept (smallOptions): a fifth gives up the least recently used, surface-2.
    for (const char* scope : {"surface-3", "surface-4", "surface-5"}) execute(requestFor("I am at home.", 1, scope, scope));
    EXPECT_EQ(evaluationsOf(requestFor(changed, 1, "kept-6")), 1u);
    EXPECT_EQ(evaluationsOf(requestFor("I am at home.", 1, "other-2", "surface-2")), backend->tokenize("I am at home.").size());
}

TEST_F(ArrangedLlamaCppEngineTest, TypingOnPastThePromptWindowKeepsTheEvaluatedTokens) {
    ASSERT_TRUE(load());
    // Longer than the window a run keeps (smallOptions: half the cache's 512 tokens, less the
    // reserve), ending with full stops so that nothing is healed.
    std::string prompt;
    for (int i = 0; i < 40; ++i) prompt += "Thanks for your help today, we will send it. ";
    ASSERT_GT(backend->tokenize(prompt).size(), 300u);
    execute(requestFor(prompt, 1, "window-1"));
    // One more sentence: only its tokens (and the last shared one, for its logits) are evaluated.
    const std::string more = prompt + "I am at home.";
    const size_t added = backend->tokenize(more).size() - backend->tokenize(prompt).size();
    EXPECT_LE(evaluationsOf(requestFor(more, 1, "window-2")), added + 2);
}

TEST_F(ArrangedLlamaCppEngineTest, APrewarmEvaluatesTheStartTokenWithoutTouchingAKeptScope) {
    auto prewarm = [&] {
        auto task = Task<InferenceMicroPrewarmResult>::start([engine = engine]() { return engine->microPrewarmIfProlongedIdle(60); });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    };
    ASSERT_TRUE(load());
    const std::string prompt = "Thanks for your help today.";
    execute(requestFor(prompt, 1, "before"));
    executor.advance(std::chrono::seconds(60));
    const uint64_t before = backend->evaluatedTokenCount();
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::prewarmed);
    EXPECT_EQ(backend->evaluatedTokenCount(), before + 1);
    // The scope still holds its prompt: the next run re-evaluates only its last token.
    EXPECT_EQ(evaluationsOf(requestFor(prompt, 1, "after")), 1u);
}

// The slow-worker hook: 10 ms of virtual time before each token after the first. The arranged
// model chooses " the" after any prompt that ends a sentence, so every count below is exact.
class SlowLlamaCppEngineTest : public LlamaCppEngineTest {
public:
    SlowLlamaCppEngineTest() : LlamaCppEngineTest(models().arrangedPath(), {.delayBeforeEachToken = std::chrono::milliseconds(10)}) {}

    static constexpr const char* prompt = "Thanks for your help today.";

    // Run A is cancelled after two tokens with the given cache request; run B then types what A
    // had offered. Returns the tokens B evaluated.
    uint64_t evaluationsAfterCancelling(std::optional<bool> preserve, const std::string& id) {
        engine->requestCacheInvalidation(std::nullopt);
        auto request = requestFor(prompt, 6, id);
        auto progress = std::make_shared<int>(0);
        auto run = Task<InferenceExecutionResult>::start([engine = engine, request, progress]() {
            return engine->executeRaw(request, [progress](const InferenceProvenPrefixProgress&) { ++*progress; });
        });
        executor.runUntilIdle();
        EXPECT_EQ(*progress, 1);
        executor.advance(std::chrono::milliseconds(10));
        EXPECT_EQ(*progress, 2);
        if (preserve == true) engine->requestCachePreservation({id});
        if (preserve == false) engine->requestCacheInvalidation(InferenceExecutionCancellationID{id});
        run.cancel();
        EXPECT_TRUE(testing::drive(executor, run));
        EXPECT_EQ(*progress, 2);
        EXPECT_EQ(run.result().status, InferenceExecutionStatus::cancelled);
        EXPECT_EQ(run.result().text, " the the");
        EXPECT_EQ(run.result().facts->generationTermination(), InferenceGenerationTermination::producerCancelled);
        // B's last word is healed: its token is taken back, and the token that spells it again
        // (" the" itself) is evaluated before the continuation's first visible token.
        return evaluationsOf(requestFor(std::string(prompt) + " the the", 1, id + "-B"));
    }
};

TEST_F(SlowLlamaCppEngineTest, CancellingStopsAtTheNextTokenAndTheCacheRequestDecidesWhatStays) {
    ASSERT_TRUE(load());
    const size_t promptTokens = backend->tokenize(prompt).size();
    // Preserved: A's prompt and the first token it chose stay; B evaluates again only the last
    // token it shares with them (for its logits), then the healed word.
    EXPECT_EQ(evaluationsAfterCancelling(true, "preserved"), 2u);
    // Neither preserved nor invalidated: what A added goes at the scope's next use.
    EXPECT_EQ(evaluationsAfterCancelling(std::nullopt, "provisional"), promptTokens + 2);
    EXPECT_EQ(evaluationsAfterCancelling(false, "invalidated"), promptTokens + 2);
}

TEST_F(LlamaCppEngineTest, ALongPromptIsEvaluatedInBatchesWithTheEngineAskedBetween) {
    ASSERT_TRUE(load());
    // It ends with a full stop, so no token is taken back for healing.
    std::string prompt;
    for (int i = 0; i < 40; ++i) prompt += "we will send it ";
    prompt += "today.";
    const size_t tokens = backend->tokenize(prompt).size();
    ASSERT_GT(tokens, 128u);
    // On the worker, as the engine calls it: each call evaluates one batch and asks to be called again.
    auto work = [&] {
        auto generation = backend->beginGeneration(requestFor(prompt, 1, "batches"));
        std::vector<uint64_t> evaluated;
        int wakes = 0;
        const uint64_t start = backend->evaluatedTokenCount();
        std::optional<InferenceBackendStep> step;
        while (!(step = generation->next([&] { ++wakes; }))) evaluated.push_back(backend->evaluatedTokenCount() - start);
        generation->finish(InferenceExecutionStatus::completed);
        return std::make_tuple(evaluated, wakes, std::holds_alternative<InferenceBackendToken>(step->value));
    };
    const auto [evaluated, wakes, tokenChosen] = work();
    ASSERT_EQ(evaluated.size(), (tokens - 1) / 64);
    for (size_t i = 0; i < evaluated.size(); ++i) EXPECT_EQ(evaluated[i], 64 * (i + 1));
    EXPECT_EQ(wakes, static_cast<int>(evaluated.size()));
    EXPECT_TRUE(tokenChosen);
}

TEST_F(ArrangedLlamaCppEngineTest, HealingConstrainsTheFirstTokenToTheWordBeingTyped) {
    ASSERT_TRUE(load());
    const Expected e = expected();
    const double gain = 1.0 / std::sqrt(1.0 / 64 + 1e-5);

    // Unconstrained, the model's favourite is " the"; typing "con", the first token must spell
    // on from it: " contact" is the best token that does.
    const InferenceExecutionResult healed = execute(requestFor("Could you please con", 2, "healed"));
    ASSERT_TRUE(healed.facts.has_value());
    ASSERT_EQ(healed.facts->visibleTokenFacts().size(), 2u);
    const InferenceVisibleTokenFact& first = healed.facts->visibleTokenFacts()[0];
    EXPECT_EQ(first.text, "tact");
    EXPECT_TRUE(first.selectionWasConstrainedByTokenHealing);
    EXPECT_EQ(healed.facts->visibleTokenFacts()[1].text, " the");
    EXPECT_FALSE(healed.facts->visibleTokenFacts()[1].selectionWasConstrainedByTokenHealing);
    EXPECT_EQ(healed.text, "tact the");

    // The facts, from the logits: the raw probability and entropy over the whole vocabulary, the
    // share among the compatible tokens and their mass, and the raw top-1/top-2 margin.
    double mass = 0;
    for (int32_t t = 0; t < static_cast<int32_t>(e.probability.size()); ++t) {
        const std::string text = backend->tokenText(t);
        if (!text.empty() && (text.starts_with(" con") || std::string(" con").starts_with(text))) mass += e.probability[static_cast<size_t>(t)];
    }
    const double contact = e.probability[static_cast<size_t>(tokenOf(" contact"))];
    EXPECT_NEAR(*first.rawValidVocabularyTokenProbability, contact, 1e-4);
    EXPECT_NEAR(*first.rawValidVocabularyEntropyNats, e.entropy, 1e-3);
    EXPECT_NEAR(*first.healingCompatibleRawProbabilityMass, mass, 1e-4);
    EXPECT_NEAR(*first.selectionDomainTokenProbability, contact / mass, 1e-3);
    EXPECT_NEAR(*first.rawValidVocabularyTop1ToTop2LogitMargin, gain * (0.5 - 0.4), 1e-3);
    const InferenceVisibleTokenFact& second = healed.facts->visibleTokenFacts()[1];
    EXPECT_NEAR(*second.rawValidVocabularyTokenProbability, e.probability[static_cast<size_t>(tokenOf(" the"))], 1e-4);
    EXPECT_FALSE(second.healingCompatibleRawProbabilityMass.has_value());

    // A finished word is not healed: the best token overall comes first.
    EXPECT_EQ(execute(requestFor("Could you please contact", 1, "whole")).text, " the");
    // After a space the next token starts a word, and the space already typed is not repeated.
    const InferenceExecutionResult spaced = execute(requestFor("Could you please ", 1, "spaced"));
    EXPECT_EQ(spaced.text, "the");
    EXPECT_TRUE(spaced.facts->visibleTokenFacts()[0].selectionWasConstrainedByTokenHealing);
    // The partial word is the writer's: with a required suffix, its end decides.
    InferenceExecutionRequest suffixed = requestFor("Subject: Hello\n\nCould you please conf", 1, "suffixed");
    suffixed.requiredPromptSuffix = "Could you please conf";
    EXPECT_EQ(execute(suffixed).text, "irm");
}

TEST_F(ArrangedLlamaCppEngineTest, ARunStopsBeforeATokenTheModelIsUnsureOf) {
    ASSERT_TRUE(load());
    // What each run would show without a stop: a whole word first, then a healed one.
    const InferenceExecutionResult free = execute(requestFor("Could you please contact", 2, "free"));
    const InferenceExecutionResult healed = execute(requestFor("Could you please con", 2, "healed"));
    // After the writer's space, and four letters into a word.
    const std::string opening = execute(requestFor("Could you please ", 1, "opening")).text.value_or("");
    const std::string longer = execute(requestFor("Could you please cont", 1, "longer")).text.value_or("");
    ASSERT_FALSE(opening.empty() || longer.empty());
    ASSERT_TRUE(free.facts && healed.facts);
    const InferenceVisibleTokenFact word = free.facts->visibleTokenFacts()[0];
    const InferenceVisibleTokenFact part = healed.facts->visibleTokenFacts()[0];
    const double p = *word.rawValidVocabularyTokenProbability;
    const double h = *word.rawValidVocabularyEntropyNats;
    const double m = *word.rawValidVocabularyTop1ToTop2LogitMargin;
    // While a word is healed its share among the tokens that agree with it is its probability.
    const double share = *part.selectionDomainTokenProbability;
    const double infinity = std::numeric_limits<double>::infinity();
    const char* turn = "Sam: are you free?\n\nMe: Could you please contact";
    struct Case {
        const char* what;
        const char* prompt;
        ModelGenerationStop stop;
        std::string shown;
        // The writer's own text, where the prompt lays it out after a label.
        const char* draft = nullptr;
    } cases[] = {
        {"probability above the bar", "Could you please contact", {.minimumTokenProbability = p - 0.01}, word.text},
        {"probability below the bar", "Could you please contact", {.minimumTokenProbability = p + 0.01}, ""},
        {"entropy within the bar", "Could you please contact", {.minimumTokenProbability = 0, .maximumEntropyNats = h + 0.01}, word.text},
        {"entropy above the bar", "Could you please contact", {.minimumTokenProbability = 0, .maximumEntropyNats = h - 0.01}, ""},
        {"margin above the bar", "Could you please contact", {.minimumTokenProbability = 0, .minimumLogitMargin = m - 0.01}, word.text},
        {"margin below the bar", "Could you please contact", {.minimumTokenProbability = 0, .minimumLogitMargin = m + 0.01}, ""},
        {"a healed token's share above the bar", "Could you please con", {.minimumTokenProbability = share - 0.01}, part.text},
        {"a healed token's share below the bar", "Could you please con", {.minimumTokenProbability = share + 0.01}, ""},
        {"a healed token ignores the vocabulary's margin", "Could you please con", {.minimumTokenProbability = 0, .maximumEntropyNats = infinity, .minimumLogitMargin = 1e9}, part.text},
        {"a completion's own bar below its share", "Could you please con", {.minimumTokenProbability = 1, .minimumCompletionShare = share - 0.01}, part.text},
        {"a completion's own bar above its share", "Could you please con", {.minimumTokenProbability = 0, .minimumCompletionShare = share + 0.01}, ""},
        {"a free choice ignores the completion's bar", "Could you please contact,", {.minimumTokenProbability = p - 0.01, .minimumCompletionShare = 1}, word.text},
        {"an opening word's own bar", "Could you please ", {.minimumTokenProbability = 1, .minimumOpeningProbability = 0}, opening},
        {"an opening word held to its bar", "Could you please ", {.minimumTokenProbability = 0, .minimumOpeningProbability = 1}, ""},
        {"a short completion's own bar", "Could you please con", {.minimumTokenProbability = 0, .minimumCompletionShare = 0, .minimumShortCompletionShare = 1}, ""},
        {"a longer word's completion is not short", "Could you please cont", {.minimumTokenProbability = 0, .minimumCompletionShare = 0, .minimumShortCompletionShare = 1}, longer},
        {"a chat turn's own bars", turn, {.minimumTokenProbability = 1, .chatTurn = ModelGenerationBars{.minimumTokenProbability = p - 0.01}}, word.text, "Could you please contact"},
        {"a chat turn's bars held", turn, {.minimumTokenProbability = 0, .chatTurn = ModelGenerationBars{.minimumTokenProbability = p + 0.01}}, "", "Could you please contact"},
        {"a mail's label is no chat turn", "Subject: hi\n\nReply:\nCould you please contact", {.minimumTokenProbability = 1, .chatTurn = ModelGenerationBars{.minimumTokenProbability = 0}}, "", "Could you please contact"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend = LlamaCppInferenceBackend::makeForFile(models().arrangedPath().string(), smallOptions(c.stop));
        engine = InferenceEngine::make(backend);
        ASSERT_TRUE(load());
        InferenceExecutionRequest request = requestFor(c.prompt, 1, "stop");
        if (c.draft) request.requiredPromptSuffix = c.draft;
        const InferenceExecutionResult run = execute(request);
        EXPECT_EQ(run.text.value_or(""), c.shown);
        ASSERT_TRUE(run.facts.has_value());
        const InferenceGenerationTermination expected =
            c.shown.empty() ? InferenceGenerationTermination::stopToken : InferenceGenerationTermination::visibleTokenBudget;
        EXPECT_EQ(run.facts->generationTermination(), expected);
    }
}

TEST_F(ArrangedLlamaCppEngineTest, ShowsWholeWordsOnly) {
    struct Case {
        const char* prompt;
        int64_t budget;
        std::string asChosen;
        std::string shown;
        ModelGenerationStop stop = {.minimumTokenProbability = 0};
    } cases[] = {
        // "contact" is one token: it shows once the next begins another word.
        {"Could you please c", 1, "ontact", "ontact"},
        {"Could you please con", 3, "tact the the", "tact the the"},
        // The stop refuses " the", which begins another word: "contact" is whole.
        {"Could you please con", 3, "tact", "tact", {.minimumTokenProbability = 1, .minimumCompletionShare = 0}},
        // "contac" → "t": one letter, which Tab would not save a key on.
        {"Could you please contac", 2, "t the", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        for (const bool wholeWords : {false, true}) {
            backend = LlamaCppInferenceBackend::makeForFile(models().arrangedPath().string(), smallOptions(c.stop, wholeWords));
            engine = InferenceEngine::make(backend);
            ASSERT_TRUE(load());
            EXPECT_EQ(execute(requestFor(c.prompt, c.budget, "whole")).text.value_or(""), wholeWords ? c.shown : c.asChosen);
        }
    }
}

// A field just focused with a long prompt: a run evaluates at most 32 prompt tokens before its
// first token, and the whole prompt is evaluated aside, 16 at a time, while the engine is idle
// (its worker runs on the test's executor, so each drive runs that work to its end).
class FirstPromptLlamaCppEngineTest : public LlamaCppEngineTest {
public:
    // Counted on the arranged model, whose runs choose " the" each time (no token is silent).
    FirstPromptLlamaCppEngineTest() {
        backend = LlamaCppInferenceBackend::makeForFile(models().arrangedPath().string(), options(32));
        engine = InferenceEngine::make(backend, {.workerExecutor = &executor});
    }

    static LlamaCppBackendOptions options(uint32_t firstPromptTokens) {
        LlamaCppBackendOptions options = smallOptions();
        options.firstPromptTokens = firstPromptTokens;
        options.idleBatchTokens = 16;
        return options;
    }

    // A run on the backend as the engine steps it, with no idle time before or after: the prompt
    // tokens it evaluated and its text.
    std::pair<uint64_t, std::string> runAlone(const InferenceExecutionRequest& request) {
        const uint64_t before = backend->evaluatedTokenCount();
        auto generation = backend->beginGeneration(request);
        std::string text;
        for (int64_t shown = 0; shown < request.maximumTokenCount;) {
            std::optional<InferenceBackendStep> step = generation->next([] {});
            if (!step) continue;
            const auto* token = std::get_if<InferenceBackendToken>(&step->value);
            if (!token) break;
            text += token->text;
            ++shown;
        }
        generation->finish(InferenceExecutionStatus::completed);
        return {backend->evaluatedTokenCount() - before, text};
    }

    // Full stops throughout, so no token is taken back for healing.
    static std::string longPrompt() {
        std::string prompt;
        for (int i = 0; i < 12; ++i) prompt += "Thanks for your help today, we will send it. ";
        return prompt + "I am at home.";
    }
};

TEST_F(FirstPromptLlamaCppEngineTest, ALongPromptRunsOnItsEndFirstAndTheWholeIsTakenOnceEvaluatedAside) {
    ASSERT_TRUE(load());
    const std::string prompt = longPrompt();
    const size_t whole = backend->tokenize(prompt).size();
    const size_t start = backend->tokenize("").size();
    ASSERT_GT(whole, 100u);
    const int64_t budget = 3;
    // The first run: the start token and the prompt's last 32, then each chosen token but the
    // last; then, idle, the whole prompt aside.
    EXPECT_EQ(evaluationsOf(requestFor(prompt, budget, "focus-1")), start + 32 + (budget - 1) + whole);
    // Typing on: the scope has taken the whole prompt, so only the new tokens are evaluated.
    const std::string more = prompt + " We will send it.";
    const size_t added = backend->tokenize(more).size() - whole;
    EXPECT_EQ(evaluationsOf(requestFor(more, budget, "focus-2")), added + budget - 1);
}

TEST_F(FirstPromptLlamaCppEngineTest, TheWholePromptTakenFromAsideGivesWhatItGivesEvaluatedAtOnce) {
    // The random-weight model's next token depends on all of the prompt: the distribution after
    // the prompt taken from aside is the one a backend evaluating it at once gives (to rounding:
    // the cache's cells lie elsewhere), and not the shortened prompt's.
    const std::string prompt = longPrompt();
    const std::string more = prompt + " We will send it.";
    auto entropyAfter = [&](uint32_t firstPromptTokens, const std::vector<std::string>& prompts) {
        backend = LlamaCppInferenceBackend::makeForFile(models().randomPath().string(), options(firstPromptTokens));
        engine = InferenceEngine::make(backend, {.workerExecutor = &executor});
        EXPECT_TRUE(load());
        InferenceExecutionResult result;
        for (size_t i = 0; i < prompts.size(); ++i) result = execute(requestFor(prompts[i], 1, "entropy-" + std::to_string(i)));
        EXPECT_TRUE(result.facts && result.facts->rawValidVocabularyMeanEntropyNats());
        return result.facts ? result.facts->rawValidVocabularyMeanEntropyNats().value_or(0) : 0.0f;
    };
    const float atOnce = entropyAfter(0, {more});
    EXPECT_NEAR(entropyAfter(32, {prompt, more}), atOnce, 1e-4);
    const std::vector<int32_t> tokens = backend->tokenize(more);
    const std::string end = joinedText(std::vector<int32_t>(tokens.end() - 32, tokens.end()));
    EXPECT_GT(std::fabs(entropyAfter(0, {end}) - atOnce), 1e-3);
}

TEST_F(FirstPromptLlamaCppEngineTest, TypingOnBeforeTheWholePromptIsEvaluatedKeepsTheShortenedOne) {
    ASSERT_TRUE(load());
    const std::string prompt = longPrompt();
    const size_t start = backend->tokenize("").size();
    // With no idle time between keys, each key evaluates only what it added to the shortened
    // prompt, which starts where it started.
    EXPECT_EQ(runAlone(requestFor(prompt, 2, "alone-1")).first, start + 32 + 1);
    const std::string more = prompt + " We will send it.";
    const size_t added = backend->tokenize(more).size() - backend->tokenize(prompt).size();
    EXPECT_EQ(runAlone(requestFor(more, 2, "alone-2")).first, added + 1);
    // A prompt that shares only the start token with the shortened one (the field's text
    // replaced) is shortened afresh, and a short prompt runs whole.
    std::string other;
    for (int i = 0; i < 12; ++i) other += "Could you please call me back tomorrow morning. ";
    EXPECT_EQ(runAlone(requestFor(other, 2, "alone-3")).first, 32 + 1);
    EXPECT_EQ(runAlone(requestFor("I am at home.", 2, "alone-4")).first, backend->tokenize("I am at home.").size() - start + 1);
}

TEST(LlamaCppEngineWorkerTest, GeneratesOnItsOwnThreadAndResumesOnTheMainThread) {
    const auto run = testing::runOnWorkerThread(
        LlamaCppInferenceBackend::makeForFile(models().arrangedPath().string(), smallOptions()),
        requestFor("Could you please con", 3, "worker"), std::chrono::seconds(60));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result.text, "tact the the");
    EXPECT_TRUE(run.resumedOnMainThread);
    EXPECT_EQ(run.progressOffMainThread, 3);
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
