#include "Tests/Platform/Model/EngineTestSupport.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/Task.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::RealModelEnvironment;

[[maybe_unused]] RealModelEnvironment& environment = RealModelEnvironment::shared();

InferenceExecutionRequest requestFor(std::string prompt, std::optional<std::string> suffix, int64_t budget,
                                     std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", std::string scope = "surface-1") {
    return InferenceExecutionRequest{.prompt = std::move(prompt),
                                     .requiredPromptSuffix = std::move(suffix),
                                     .maximumTokenCount = budget,
                                     .cacheScope = InferenceCacheScope(std::move(scope)),
                                     .cancellationID = {std::move(id)}};
}

constexpr TrigramInferenceBackend::Confidence withoutStop = TrigramInferenceBackend::withoutStop();

class TrigramEngineTest : public ::testing::Test {
public:
    // The mechanics are tested without the confidence stop, so that runs go on for their budget.
    explicit TrigramEngineTest(InferenceEngine::Options options = {}, TrigramInferenceBackend::Confidence confidence = withoutStop) {
        backend = TrigramInferenceBackend::make(RealModelEnvironment::shared().configuration(), confidence);
        engine = InferenceEngine::make(backend, options);
    }

    void load() {
        auto task = Task<bool>::start([engine = engine]() -> Async<bool> {
            co_await engine->load();
            co_return co_await engine->ready();
        });
        ASSERT_TRUE(testing::drive(executor, task));
        ASSERT_TRUE(task.result());
    }

    struct Run {
        InferenceExecutionResult result;
        std::vector<InferenceProvenPrefixProgress> progress;
    };

    Run execute(InferenceExecutionRequest request) {
        auto progress = std::make_shared<std::vector<InferenceProvenPrefixProgress>>();
        auto task = Task<InferenceExecutionResult>::start([engine = engine, request, progress]() -> Async<InferenceExecutionResult> {
            auto onProgress = [progress](const InferenceProvenPrefixProgress& p) { progress->push_back(p); };
            co_return co_await engine->executeRaw(request, onProgress);
        });
        EXPECT_TRUE(testing::drive(executor, task));
        return Run{task.result(), *progress};
    }

    TestExecutor executor;
    std::shared_ptr<TrigramInferenceBackend> backend;
    std::shared_ptr<InferenceEngine> engine;
};

// Each proven prefix extends the one before by exactly one token, and its facts cover its bytes exactly.
void expectWellFormedStream(const std::vector<InferenceProvenPrefixProgress>& progress, const std::string& finalText) {
    std::string previous;
    for (size_t i = 0; i < progress.size(); ++i) {
        const auto& report = progress[i];
        SCOPED_TRACE("progress " + std::to_string(i));
        EXPECT_TRUE(report.generatedPrefix.starts_with(previous));
        EXPECT_GT(report.generatedPrefix.size(), previous.size());
        EXPECT_EQ(report.sampledTokenCount, static_cast<int64_t>(i + 1));
        EXPECT_EQ(report.facts.generatedTokenCount(), report.sampledTokenCount);
        EXPECT_EQ(report.facts.sampledTokenCount(), report.sampledTokenCount);
        EXPECT_FALSE(report.facts.generationTermination().has_value());
        std::string covered;
        for (const InferenceVisibleTokenFact& fact : report.facts.visibleTokenFacts()) {
            EXPECT_EQ(fact.utf8Offset, static_cast<int64_t>(covered.size()));
            EXPECT_EQ(fact.utf8Length, static_cast<int64_t>(fact.text.size()));
            EXPECT_EQ(report.generatedPrefix.substr(static_cast<size_t>(fact.utf8Offset), fact.text.size()), fact.text);
            EXPECT_TRUE(fact.rawValidVocabularyTokenProbability.has_value());
            EXPECT_TRUE(fact.rawValidVocabularyEntropyNats.has_value());
            covered += fact.text;
        }
        EXPECT_EQ(covered, report.generatedPrefix);
        previous = report.generatedPrefix;
    }
    EXPECT_EQ(previous, finalText);
}

std::string wordsOfFiller(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "zebra ";
    return text;
}

TEST_F(TrigramEngineTest, StreamsGreedyContinuationsForEachKindOfPrompt) {
    load();
    using enum InferenceGenerationTermination;
    struct Case {
        const char* what;
        std::string prompt;
        std::optional<std::string> suffix;
        std::optional<std::string> fallback;
        int64_t budget;
        std::string expected;
        size_t tokens;
        InferenceGenerationTermination termination;
        bool healed;
    };
    const Case cases[] = {
        {"partial word, one token", "I would like to se", "I would like to se", std::nullopt, 1, "e", 1, visibleTokenBudget, true},
        {"partial word, five tokens", "I would like to se", "I would like to se", std::nullopt, 5, "e the point of view", 5,
         visibleTokenBudget, true},
        {"partial word without a suffix, up to the sentence's end", "Hello Wor", std::nullopt, std::nullopt, 5, "ld", 1, stopToken,
         true},
        {"trailing space", "Thank you for your ", std::nullopt, std::nullopt, 1, "own", 1, visibleTokenBudget, false},
        {"trailing space, five tokens", "It was great to meet you as ", std::nullopt, std::nullopt, 5, "a result of the time", 5,
         visibleTokenBudget, false},
        {"a complete word", "the", std::nullopt, std::nullopt, 1, " only", 1, visibleTokenBudget, false},
        {"an apostrophe", "I don'", std::nullopt, std::nullopt, 5, "t know what I mean", 5, visibleTokenBudget, true},
        {"an empty draft starts a sentence of its own", "Subject: Meet", "", std::nullopt, 1, "I", 1, visibleTokenBudget, false},
        {"the history is the writer's own text", "Mail: thank you for your\n\nReply:\nOn the other ", "On the other ", std::nullopt,
         1, "hand", 1, visibleTokenBudget, false},
        {"under capacity the prompt is used", "Thank you for your ", std::nullopt, "I would like to ", 1, "own", 1,
         visibleTokenBudget, false},
        {"beyond capacity the fallback is used", wordsOfFiller(600) + "Thank you for your ", std::nullopt, "I would like to ", 1,
         "see", 1, visibleTokenBudget, false},
        {"a budget below one is one", "Thank you for your ", std::nullopt, std::nullopt, 0, "own", 1, visibleTokenBudget, false},
        {"a sentence starts with a capital", "Subject: Lunch\n\nMessage:\n", "", std::nullopt, 2, "I don't", 2, visibleTokenBudget,
         false},
        {"the pronoun is a capital", "Yes, and then ", std::nullopt, std::nullopt, 2, "I think", 2, visibleTokenBudget, false},
        {"a word typed in capitals goes on in capitals", "CALL ME TOMOR", std::nullopt, std::nullopt, 1, "ROW", 1,
         visibleTokenBudget, true},
        {"a lone capital I after a sentence's start is the pronoun", "What I", std::nullopt, std::nullopt, 1, " mean", 1,
         visibleTokenBudget, false},
        {"a lone capital I starting a sentence goes as the model has it", "I", std::nullopt, std::nullopt, 1, " don't", 1,
         visibleTokenBudget, false},
        {"a word the prompt wrote with a capital keeps it", "Alex: I'm at the White House all day.\n\nMe: Is the White",
         "Is the White", std::nullopt, 1, " House", 1, visibleTokenBudget, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = requestFor(c.prompt, c.suffix, c.budget);
        request.capacityFallbackPrompt = c.fallback;
        Run run = execute(request);
        ASSERT_EQ(run.result.status, InferenceExecutionStatus::completed);
        EXPECT_EQ(run.result.text, c.expected);
        ASSERT_EQ(run.progress.size(), c.tokens);
        expectWellFormedStream(run.progress, c.expected);
        ASSERT_TRUE(run.result.facts.has_value());
        EXPECT_EQ(run.result.facts->generationTermination(), c.termination);
        EXPECT_EQ(run.result.facts->visibleTokenFacts(), run.progress.back().facts.visibleTokenFacts());
        EXPECT_EQ(run.result.facts->visibleTokenFacts().front().selectionWasConstrainedByTokenHealing, c.healed);
        EXPECT_EQ(run.result.facts->healingVisibleConstrainedTokenCount(), c.healed ? 1 : 0);
    }
}

TEST_F(TrigramEngineTest, TheSameRequestStreamsTheSameWayEveryTime) {
    load();
    Run first = execute(requestFor("I would like to se", "I would like to se", 5));
    Run second = execute(requestFor("I would like to se", "I would like to se", 5, "1", "another-surface"));
    EXPECT_EQ(first.result, second.result);
    EXPECT_EQ(first.progress, second.progress);
}

TEST_F(TrigramEngineTest, RunsThatCannotGenerateSayWhy) {
    Run unloaded = execute(requestFor("Thank you for your ", std::nullopt, 1));
    EXPECT_EQ(unloaded.result.status, InferenceExecutionStatus::failed);
    EXPECT_EQ(unloaded.result.reason, "modelNotLoaded");
    load();

    auto learning = requestFor("Thank you for your ", std::nullopt, 1);
    learning.learnsFromPrompt = true;
    Run refused = execute(learning);
    EXPECT_EQ(refused.result.status, InferenceExecutionStatus::failed);
    EXPECT_EQ(refused.result.reason, "learningRefused");

    Run mismatch = execute(requestFor("Thank you for your ", "yours", 1));
    EXPECT_EQ(mismatch.result.status, InferenceExecutionStatus::failed);
    EXPECT_EQ(mismatch.result.reason, "promptSuffixMismatch");

    // A word the model never saw begun, and one it does not know as history.
    for (const char* prompt : {"xqzt", "Meet me by the zqxv", "Sent from my qwzxtk "}) {
        Run nothing = execute(requestFor(prompt, std::nullopt, 5));
        EXPECT_EQ(nothing.result.status, InferenceExecutionStatus::notGenerated) << prompt;
        EXPECT_EQ(nothing.result.reason, "emptyGeneration") << prompt;
        EXPECT_TRUE(nothing.progress.empty()) << prompt;
        ASSERT_TRUE(nothing.result.facts.has_value());
        EXPECT_EQ(nothing.result.facts->generationTermination(), InferenceGenerationTermination::stopToken);
    }
}

// The standard thresholds: a run goes on only while the model is sure enough of the next word.
class ConfidentTrigramEngineTest : public TrigramEngineTest {
public:
    ConfidentTrigramEngineTest() : TrigramEngineTest({}, TrigramInferenceBackend::Confidence{}) {}
};

TEST_F(ConfidentTrigramEngineTest, StopsAsSoonAsTheNextWordIsUnsure) {
    load();
    const struct {
        const char* draft;
        const char* expected;
    } cases[] = {
        {"Call the plumber about the leak in the", ""},
        // A next word needs more than a completion: these two are silent.
        {"Thank you so", ""},
        {"Over the past few", ""},
        {"What is the diffe", "rence"},
        {"I apologize for the inconv", "enience"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draft);
        Run run = execute(requestFor(std::string("Notes\n") + c.draft, c.draft, 5));
        EXPECT_EQ(run.result.text.value_or(""), c.expected);
        ASSERT_TRUE(run.result.facts.has_value());
        EXPECT_EQ(run.result.facts->generationTermination(), InferenceGenerationTermination::stopToken);
        // Every token shown was above the thresholds; its facts describe a distribution.
        for (const InferenceVisibleTokenFact& fact : run.result.facts->visibleTokenFacts()) {
            const float probability = *fact.rawValidVocabularyTokenProbability;
            EXPECT_GT(probability, 0.0f);
            EXPECT_LE(probability, 1.0f);
            EXPECT_GE(*fact.rawValidVocabularyEntropyNats, 0.0f);
            EXPECT_GE(fact.rawValidVocabularyTop1ToTop2LogitMargin.value_or(0), 0.0f);
            if (fact.selectionWasConstrainedByTokenHealing) {
                EXPECT_GE(*fact.selectionDomainTokenProbability, TrigramInferenceBackend::Confidence{}.minimumCompletionShare);
                EXPECT_LE(*fact.healingCompatibleRawProbabilityMass, 1.0f + 1e-3f);
                EXPECT_GE(*fact.healingCompatibleRawProbabilityMass, probability);
            } else {
                EXPECT_GE(probability, TrigramInferenceBackend::Confidence{}.minimumWordProbability);
            }
        }
    }
}

TEST_F(ConfidentTrigramEngineTest, CompletesTheWordBeingTypedAsAPersonWritesIt) {
    load();
    const char* const mailPrompt = "Subject: Build\n\nFrom: Ann\nMessage:\nThe build fails on my machine.\n\nReply:\n";
    const struct {
        const char* what;
        const char* conversation;
        const char* draft;
        const char* expected;
    } cases[] = {
        // Shown as "Is", "If" or "In" before: a wrong ghost at every such "I".
        {"the pronoun is no stem", "Sam: Did it work?\n\nMe: ", "What I", ""},
        {"a name the other person wrote", "Daniel: The deploy is done, everything looks fine.\n\nMe: ", "Thanks Dan", "iel"},
        {"a name the model never saw", "Maya: I want to send the final version to Priyanka by Wednesday.\n\nMe: ",
         "Sure, I will send it to Pri", "yanka"},
        {"a product written with an inner capital", "Leo: The code is on GitHub now.\n\nMe: ", "Is the review on git",
         "Hub"},
        // One or two letters complete only where the model is sure of the word.
        {"a short stem the model is sure of", "Sam: Did it work?\n\nMe: ", "It r", "eally"},
        {"a short stem the model is unsure of", "Sam: Did it work?\n\nMe: ", "Can you s", ""},
        // Nothing the prompt wrote starts so.
        {"no prompt word, no sure completion", "Sam: Did it work?\n\nMe: ", "We need to recon", ""},
        // Shown as "he" before: a capital in mid-sentence starts a name.
        {"a capital letter in mid-sentence", "Sam: Did it work?\n\nMe: ", "Leave it to T", ""},
        // Below the one-letter bar among every "w" word, the only one of them written with a capital.
        {"a day after a capital in mid-sentence", "Sam: When are you free?\n\nMe: ", "I'm free on W", "ednesday"},
        // Elsewhere the model's days and months do not complete them: "Java" was shown as "January".
        {"a name that a month starts", "Sam: Which language do you use?\n\nMe: ", "Mostly Ja", ""},
        {"a month the prompt wrote", "Sam: The release slipped to January.\n\nMe: ", "Is it late Ja", "nuary"},
        // A capital after a stem's first letter is the writer's own case: only a prompt word completes it.
        {"an acronym the model would spell out", "Sam: Did it work?\n\nMe: ", "Is there a GM", ""},
        {"an identifier the model would end as a word", "Sam: Did it work?\n\nMe: ", "I use RedH", ""},
        {"an acronym the prompt wrote", "Ann: The NVIDIA driver crashed again.\n\nMe: ", "Which NVI", "DIA"},
        {"a name with an inner capital the prompt wrote", "Leo: The code is on GitHub now.\n\nMe: ", "Is it on GitH", "ub"},
        // "I'" is no acronym: its ending is not shouted ("VE" before).
        {"a capital I and an apostrophe", "Sam: Did it work?\n\nMe: ", "The few times I'", "ve"},
        // Header and attribution lines write days and months in three letters.
        {"a day that opens an attribution line", mailPrompt, "On M", "on"},
        {"a month in an attribution line", mailPrompt, "On Tue, Au", ""},
        {"a day typed whole in an attribution line", mailPrompt, "On Thu", ""},
        {"a month after a figure", mailPrompt, "Sent: Thu, 22 Au", ""},
        {"a day in a sentence", mailPrompt, "I can do it on Tu", "esday"},
        // The counts are of speech; a writer puts a number above ten in figures.
        {"a number above ten in words", "Sam: How many came?\n\nMe: ", "About two thou", ""},
        {"a number above ten the prompt wrote in words", "Sam: A thousand people came!\n\nMe: ", "A thou", "sand"},
        // Where a letter is signed the name is the writer's own, which only the prompt may know.
        {"the writer's name after the closing words", mailPrompt, "It works now.\n\nCheers, Dav", ""},
        {"the writer's name on the line after them", mailPrompt, "It works now.\n\nThanks,\nDav", ""},
        {"the writer's name the prompt wrote",
         "Subject: Build\n\nFrom: Ann\nMessage:\nI asked David about the build.\n\nReply:\n", "Fixed.\n\nCheers, Dav", "id"},
        {"a name after a sentence of thanks", mailPrompt, "Thanks. Dav", "id"},
        // A letter's closing word on a line of its own, not the word of speech that starts the same way.
        {"a closing word at a line's start", mailPrompt, "It works now.\n\nRega", "rds"},
        {"the same stem in a sentence", mailPrompt, "It works rega", "rdless"},
        // An apostrophe that opens a word is a quotation mark: "'em" and "'cause" were shown for it.
        {"a quotation mark", "Sam: What do they call it?\n\nMe: ", "They call it '", ""},
        {"a word after a quotation mark", "Sam: What happened?\n\nMe: ", "I apologize for the 'inconv", "enience"},
        // Where the prompt wrote the typed word whole too, its longer word is no sure ending.
        {"a prompt word that is also the typed one", "Ann: The spammers sent spam again, spam and more spam.\n\nMe: ",
         "The spam", ""},
        {"a prompt word longer than any other", "Ann: The spammers sent it again.\n\nMe: ", "The spam", "mers"},
        // No ending is sure, but the likely ones begin the same way.
        {"the beginning the likely endings share", "Sam: Any plans tonight?\n\nMe: ", "Can you recommend a good rest",
         "aurant"},
        {"a whole word that begins a likelier one", "Sam: Where is it?\n\nMe: ", "They are in the shared fol", "der"},
        // What the prompt wrote right after the word before counts, the more the surer.
        {"a word written twice after the word before", "Ann: Did the pull request pass review? The pull request is big.\n\nMe: ",
         "I merged the pull r", "equest"},
        {"the same word after other words", "Ann: Did the request pass review? The big request is done.\n\nMe: ",
         "I merged the pull r", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run run = execute(requestFor(std::string(c.conversation) + c.draft, c.draft, 1));
        EXPECT_EQ(run.result.text.value_or(""), c.expected);
    }
}

TEST_F(ConfidentTrigramEngineTest, OffersANextWordOnlyWhereTheModelIsSureOfIt) {
    load();
    const struct {
        const char* conversation;
        const char* draft;
        const char* expected;
        int64_t budget = 1;
    } cases[] = {
        {"Sam: It arrived.\n\nMe: ", "Thank ", "you"},
        // The prompt's capitals are not shouted back at a writer typing in lower case.
        {"Sam: I got it for YOU.\n\nMe: ", "Thank ", "you"},
        {"Sam: The numbers look better.\n\nMe: ", "Perfect. Let's keep an ", "eye"},
        {"Sam: See you on Friday.\n\nMe: ", "Looking forward ", "to"},
        // A word of one or two letters saves one key at most: it needs a higher bar.
        {"Sam: I'm going to the shop.\n\nMe: ", "Do you want me ", ""},
        {"Sam: What do you need?\n\nMe: ", "I want ", ""},
        // What the prompt wrote after a word is no next word: the prompt wrote "job" after "stats"
        // twice, and the model is not sure of it.
        {"Ann: Did you restart the stats job? The stats job failed twice.\n\nMe: ", "I will restart the sta", "ts", 2},
        // A word joined by "/" or "_" is part of a path or an identifier: no word follows it.
        {"Ann: Where is the loader?\n\nMe: ", "It is in boot", " camp"},
        {"Ann: Where is the loader?\n\nMe: ", "It is in /boot", ""},
        {"Ann: Where is the loader?\n\nMe: ", "It is in my_boot", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draft);
        Run run = execute(requestFor(std::string(c.conversation) + c.draft, c.draft, c.budget));
        EXPECT_EQ(run.result.text.value_or(""), c.expected);
    }
}

TEST_F(ConfidentTrigramEngineTest, AChatTurnHasBarsOfItsOwn) {
    load();
    // Each draft is typed as a chat turn and as a mail reply to the same words: the turn's lower
    // bars show what the reply's hold back, one row for each bar that differs (a next word later
    // in a run needs 0.4 in both, and a completion's share 0.6 against 0.65).
    const struct {
        const char* draft;
        const char* inTurn;
        const char* inReply;
    } cases[] = {
        {"I h", "ave", ""},
        {"I think so, I ke", "pt", ""},
        {"No problem, hope every", "", ""},
        {"Merry ", "Christmas", ""},
        {"in the mid", "dle of the", "dle of the"},
        // A turn's first letters need more: the counts there are a speaker's ("yeah" for "Ye").
        {"Ye", "", "ah"},
        // Below a turn's bars too, and above both.
        {"Can you s", "", ""},
        {"I apologize for the inconv", "enience", "enience"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draft);
        const std::string turn = std::string("Sam: Did it work?\n\nMe: ") + c.draft;
        const std::string reply = std::string("Message:\nDid it work?\n\nReply:\n") + c.draft;
        EXPECT_EQ(execute(requestFor(turn, c.draft, 3)).result.text.value_or(""), c.inTurn);
        EXPECT_EQ(execute(requestFor(reply, c.draft, 3)).result.text.value_or(""), c.inReply);
    }
    // Only a speaker's label after the conversation's blank line makes a turn.
    const struct {
        const char* what;
        const char* prompt;
    } notTurns[] = {
        {"a note", "Notes\n"},
        {"a label with no conversation before it", "Me: "},
        {"a label with a colon in it", "Sam: Did it work?\n\nRe: Me: "},
    };
    for (const auto& c : notTurns) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(execute(requestFor(std::string(c.prompt) + "I h", "I h", 3)).result.text.value_or(""), "");
    }
}

TEST_F(TrigramEngineTest, LoadsOnlyAVerifiedReleaseAndOpensItReadOnly) {
    load();
    auto task = Task<std::optional<ModelReleaseDescriptor>>::start(
        [engine = engine]() { return engine->loadedModelReleaseDescriptor(); });
    ASSERT_TRUE(testing::drive(executor, task));
    ASSERT_TRUE(task.result().has_value());
    EXPECT_EQ(task.result()->cacheNamespace, "english-trigram/en-us-5prealpha");
    EXPECT_EQ(task.result()->identity,
              "english-trigram@en-us-5prealpha+sha256:db21d0642286677699e6dbc859d2e5395570222361999387ce60f6e1d01995d6");

    // The engine reads through one read-only mapping of the index it built; nothing of the
    // release is open for writing.
    const std::string release = std::filesystem::canonical(RealModelEnvironment::shared().modelPath()).parent_path().string();
    const std::string index = TrigramInferenceBackend::successorIndexPath(release);
    std::ifstream maps("/proc/self/maps");
    int mappings = 0;
    for (std::string line; std::getline(maps, line);) {
        if (!line.ends_with(index)) continue;
        ++mappings;
        EXPECT_EQ(line.substr(line.find(' ') + 1, 2), "r-") << line;
    }
    EXPECT_EQ(mappings, 1);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || !target.string().starts_with(release)) continue;
        const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFL);
        EXPECT_EQ(flags & O_ACCMODE, O_RDONLY) << target;
    }
}

TEST_F(TrigramEngineTest, RefusesToLoadAMissingOrDamagedRelease) {
    testing::TemporaryDirectory cache;
    const ModelCacheConfiguration configuration{.modelsDirectory = (cache.path / "models").string(),
                                                .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
    auto loadFailure = [&]() {
        auto other = InferenceEngine::make(TrigramInferenceBackend::make(configuration));
        auto task = Task<std::optional<std::string>>::start([other]() -> Async<std::optional<std::string>> {
            co_await other->load();
            if (co_await other->ready()) co_return std::nullopt;
            co_return co_await other->lastLoadFailureDescription();
        });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    };
    EXPECT_EQ(loadFailure(), "The model files are not downloaded");

    auto manager = std::make_shared<ModelDownloadManager>(configuration);
    auto download = Task<bool>::start([manager]() -> Async<bool> {
        co_await manager->downloadModels();
        co_return true;
    });
    ASSERT_TRUE(testing::drive(executor, download));
    testing::shareSuccessorIndex(configuration);
    EXPECT_EQ(loadFailure(), std::nullopt);

    // Damage one byte and put the modification time back: the stamp still matches, the digest does not.
    ModelReleaseStore store(configuration.modelsDirectory, *ModelReleaseManifest::decode(configuration.manifestJSON));
    const std::string path = store.pathOf(store.manifest().files().front());
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ::chmod(path.c_str(), 0644);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        file.put('\x7f');
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(manager->areModelsDownloaded());
    EXPECT_EQ(loadFailure(), "The model file en-us.lm.bin failed verification");
}

// The slow-worker hook: 10 ms of virtual time before each token after the first.
class SlowTrigramEngineTest : public TrigramEngineTest {
public:
    SlowTrigramEngineTest() : TrigramEngineTest({.delayBeforeEachToken = std::chrono::milliseconds(10)}) {}
};

TEST_F(SlowTrigramEngineTest, CancellingTheAwaitingTaskStopsAtTheNextToken) {
    load();
    auto progress = std::make_shared<std::vector<InferenceProvenPrefixProgress>>();
    auto request = requestFor("I don'", std::nullopt, 5);
    auto task = Task<InferenceExecutionResult>::start([engine = engine, request, progress]() -> Async<InferenceExecutionResult> {
        auto onProgress = [progress](const InferenceProvenPrefixProgress& p) { progress->push_back(p); };
        co_return co_await engine->executeRaw(request, onProgress);
    });
    executor.runUntilIdle();
    ASSERT_EQ(progress->size(), 1u);
    executor.advance(std::chrono::milliseconds(10));
    ASSERT_EQ(progress->size(), 2u);
    task.cancel();
    ASSERT_TRUE(testing::drive(executor, task));
    EXPECT_EQ(progress->size(), 2u);
    const InferenceExecutionResult& result = task.result();
    EXPECT_EQ(result.status, InferenceExecutionStatus::cancelled);
    EXPECT_EQ(result.text, "t know");
    ASSERT_TRUE(result.facts.has_value());
    EXPECT_EQ(result.facts->generationTermination(), InferenceGenerationTermination::producerCancelled);
}

// Run A is cancelled after two tokens with the given cache request; run B then types ahead one
// word of A's continuation. Returns how many model evaluations B needed.
uint64_t evaluationsAfterCancelling(SlowTrigramEngineTest& test, std::optional<bool> preserve) {
    auto& executor = test.executor;
    auto engine = test.engine;
    const std::string id = "A-" + std::to_string(preserve.has_value()) + std::to_string(preserve.value_or(false));
    auto request = requestFor("I don'", std::nullopt, 5, id);
    auto first = Task<InferenceExecutionResult>::start([engine, request]() {
        return engine->executeRaw(request, nullptr);
    });
    executor.runUntilIdle();
    executor.advance(std::chrono::milliseconds(10));
    if (preserve == true) engine->requestCachePreservation({id});
    if (preserve == false) engine->requestCacheInvalidation(InferenceExecutionCancellationID{id});
    first.cancel();
    EXPECT_TRUE(testing::drive(executor, first));
    EXPECT_EQ(first.result().text, "t know");

    const uint64_t before = test.backend->modelEvaluationCount();
    auto extended = requestFor("I don't ", std::nullopt, 3, id + "-B");
    auto second = Task<InferenceExecutionResult>::start([engine, extended]() {
        return engine->executeRaw(extended, nullptr);
    });
    EXPECT_TRUE(testing::drive(executor, second));
    EXPECT_EQ(second.result().text, "know what I");
    return test.backend->modelEvaluationCount() - before;
}

TEST_F(SlowTrigramEngineTest, APreservedCacheSavesTheEvaluationsItHolds) {
    load();
    EXPECT_EQ(evaluationsAfterCancelling(*this, true), 2u);
    EXPECT_EQ(evaluationsAfterCancelling(*this, false), 3u);
    EXPECT_EQ(evaluationsAfterCancelling(*this, std::nullopt), 3u);
}

TEST_F(TrigramEngineTest, InvalidationWithoutAnIdDropsEveryScope) {
    load();
    execute(requestFor("Thank you for your ", std::nullopt, 2, "a", "one"));
    execute(requestFor("Thank you for your ", std::nullopt, 2, "b", "two"));
    uint64_t before = backend->modelEvaluationCount();
    execute(requestFor("Thank you for your ", std::nullopt, 2, "c", "one"));
    EXPECT_EQ(backend->modelEvaluationCount(), before);

    engine->requestCacheInvalidation(std::nullopt);
    before = backend->modelEvaluationCount();
    execute(requestFor("Thank you for your ", std::nullopt, 2, "d", "two"));
    EXPECT_EQ(backend->modelEvaluationCount(), before + 2);
}

TEST_F(TrigramEngineTest, MicroPrewarmRunsOnceAfterTheIdleTime) {
    auto prewarm = [&]() {
        auto task = Task<InferenceMicroPrewarmResult>::start([engine = engine]() { return engine->microPrewarmIfProlongedIdle(60); });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    };
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::notLoaded);
    load();
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::notIdleLongEnough);
    executor.advance(std::chrono::seconds(60));
    const uint64_t before = backend->modelEvaluationCount();
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::prewarmed);
    EXPECT_EQ(backend->modelEvaluationCount(), before + 1);
    EXPECT_EQ(prewarm(), InferenceMicroPrewarmResult::notIdleLongEnough);

    // Interactive input between the request and the worker's turn stops it.
    executor.advance(std::chrono::seconds(61));
    auto pending = Task<InferenceMicroPrewarmResult>::start([engine = engine]() { return engine->microPrewarmIfProlongedIdle(60); });
    auto input = Task<void>::start([engine = engine]() -> Async<void> {
        engine->cancelMicroPrewarmForInteractiveInput();
        co_return;
    });
    ASSERT_TRUE(testing::drive(executor, pending));
    EXPECT_EQ(pending.result(), InferenceMicroPrewarmResult::cancelled);
    EXPECT_EQ(backend->modelEvaluationCount(), before + 1);
}

TEST(TrigramEngineWorkerTest, GeneratesOnItsOwnThreadAndResumesOnTheMainThread) {
    const auto run = testing::runOnWorkerThread(
        TrigramInferenceBackend::make(RealModelEnvironment::shared().configuration(), withoutStop),
        requestFor("I don'", std::nullopt, 5), std::chrono::seconds(20));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result.text, "t know what I mean");
    EXPECT_TRUE(run.resumedOnMainThread);
    EXPECT_EQ(run.progressOffMainThread, 5);
}

}  // namespace
}  // namespace corvaline
