#include "Platform/Model/Internal/FileDigest.h"
#include "Platform/Model/Internal/GgufModelProof.h"

#include "Tests/Platform/Model/DamagedGgufFiles.h"
#include "Tests/Platform/Model/ModelTestSupport.h"
#include "Tests/Platform/Model/TinyGgufWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::TemporaryDirectory;

// The model the damaged ones are made from.
testing::TinyGgufSpec wholeModel() { return {.words = {"thanks", "for", "your", "help"}}; }

// A stand-in prover: a shell script that ends as told.
std::string scriptedProver(const std::filesystem::path& directory, const std::string& name, const std::string& body) {
    const auto path = directory / name;
    testing::writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
}

class GgufModelProofTest : public ::testing::Test {
public:
    std::string proofs() const { return (directory.path / "proofs").string(); }

    model::GgufModelProofVerdict prove(const std::filesystem::path& path, const model::GgufModelProofOptions& options = {}) {
        return model::proveGgufModel(path.string(), *model::sha256OfFile(path.string()), proofs(), options);
    }

    TemporaryDirectory directory;
};

// Each damaged file ends its trial run (this process lives on), is refused with what stopped
// it, and from then on is refused from its record, under any name, without a child.
TEST_F(GgufModelProofTest, AFileThatEndsItsTrialRunIsRefusedWithItsReasonAndThenFromItsRecord) {
    for (const testing::GgufDamage& damage : testing::ggufDamages()) {
        SCOPED_TRACE(damage.label);
        const auto path = testing::writeDamagedGguf(directory.path / "damaged.gguf", damage);
        const uint64_t started = model::ggufProversStartedForTesting();
        const model::GgufModelProofVerdict verdict = prove(path);
        EXPECT_EQ(model::ggufProversStartedForTesting(), started + 1);
        EXPECT_FALSE(verdict.proven);
        EXPECT_TRUE(verdict.reason.starts_with("a trial run of it ended with signal 6 (Aborted): ")) << verdict.reason;
        EXPECT_TRUE(verdict.reason.ends_with(damage.assertion)) << verdict.reason;

        const auto renamed = directory.path / "renamed.gguf";
        std::filesystem::copy_file(path, renamed, std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(prove(renamed), verdict);
        EXPECT_EQ(model::keptGgufModelProof(*model::sha256OfFile(path.string()), proofs()), verdict);
        EXPECT_EQ(model::ggufProversStartedForTesting(), started + 1);
    }
    // One the runtime refuses by itself is refused in its words, without the name of the file.
    const auto refusedByTheRuntime = directory.path / "every-layer-predicts.gguf";
    testing::writeTinyGguf(refusedByTheRuntime, wholeModel());
    testing::editGgufMetadata(refusedByTheRuntime, [](gguf_context* g) { gguf_set_val_u32(g, "llama.nextn_predict_layers", 2); });
    const std::string refusal = prove(refusedByTheRuntime).reason;
    EXPECT_TRUE(refusal.starts_with("llama_model_load: error loading model: ")) << refusal;
    EXPECT_EQ(refusal.find("every-layer-predicts"), std::string::npos) << refusal;
    // A whole model is proven once, too.
    const auto whole = directory.path / "whole.gguf";
    testing::writeTinyGguf(whole, wholeModel());
    const uint64_t started = model::ggufProversStartedForTesting();
    EXPECT_EQ(prove(whole), model::GgufModelProofVerdict{.proven = true});
    EXPECT_EQ(prove(whole), model::GgufModelProofVerdict{.proven = true});
    EXPECT_EQ(model::ggufProversStartedForTesting(), started + 1);
}

// How the child ends decides the reason: a signal, a status, the memory bound, the time bound;
// only a prover that cannot be run at all leaves no record.
TEST_F(GgufModelProofTest, EveryWayAChildEndsIsReadAndOnlyOneThatNeverRanIsTriedAgain) {
    const auto whole = directory.path / "whole.gguf";
    testing::writeTinyGguf(whole, wholeModel());
    struct Case {
        std::string label;
        model::GgufModelProofOptions options;
        std::string reason;
        bool kept = true;
    };
    const std::vector<Case> cases = {
        {"crashes", {.proverPath = scriptedProver(directory.path, "crashes", "kill -SEGV $$")}, "a trial run of it ended with signal 11 (Segmentation fault)"},
        {"fails with a word", {.proverPath = scriptedProver(directory.path, "fails", "echo 'noise' >&2; echo 'it broke' >&2; exit 7")}, "a trial run of it ended with status 7: it broke"},
        {"ends without its answer", {.proverPath = scriptedProver(directory.path, "silent", "exit 0")}, "a trial run of it ended with status 0"},
        {"refuses", {.proverPath = scriptedProver(directory.path, "refuses", "echo 'its weights are not numbers'; exit 2")}, "its weights are not numbers"},
        {"hangs", {.timeBoundMilliseconds = 100, .proverPath = scriptedProver(directory.path, "hangs", "exec sleep 30")}, "a trial run of it did not answer within 0.1 s"},
        {"grows", {.memoryBoundBytes = 1 << 20}, "a trial run of it passed its memory bound of 1 MB"},
        {"missing", {.proverPath = (directory.path / "nowhere" / "CorvalineGgufProver").string()}, "it could not be tried: the model prover could not be started: No such file or directory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(proofs());
        EXPECT_EQ(prove(whole, c.options), (model::GgufModelProofVerdict{.proven = false, .reason = c.reason}));
        const auto kept = model::keptGgufModelProof(*model::sha256OfFile(whole.string()), proofs());
        EXPECT_EQ(kept.has_value(), c.kept);
    }
}

// The fast first refusal: a header that fails its checks never reaches a child.
TEST_F(GgufModelProofTest, AHeaderThatFailsItsChecksIsRefusedWithoutAChild) {
    const auto path = directory.path / "layers.gguf";
    testing::writeTinyGguf(path, wholeModel());
    testing::editGgufMetadata(path, [](gguf_context* g) { gguf_set_val_u32(g, "llama.block_count", 0); });
    const uint64_t started = model::ggufProversStartedForTesting();
    EXPECT_EQ(prove(path), (model::GgufModelProofVerdict{.proven = false, .reason = "it names 0 layers (1 to 512 can be loaded)"}));
    testing::writeFile(directory.path / "notes.gguf", "not a model");
    EXPECT_EQ(prove(directory.path / "notes.gguf").reason, "it is not a GGUF model file");
    EXPECT_EQ(prove(directory.path / "absent.gguf").reason.rfind("it could not be read: ", 0), 0u);
    EXPECT_EQ(model::ggufProversStartedForTesting(), started);
}

// The record is one file per digest: a digest that is not one names no file, and a record that
// does not read, or speaks of other bytes, is proven again.
TEST_F(GgufModelProofTest, AVerdictIsKeptUnderItsDigestOnly) {
    const auto whole = directory.path / "whole.gguf";
    testing::writeTinyGguf(whole, wholeModel());
    const std::string digest = *model::sha256OfFile(whole.string());
    const auto record = std::filesystem::path(proofs()) / (digest + ".json");
    const model::GgufModelProofOptions options{.proverPath = scriptedProver(directory.path, "proves", "echo proven")};
    const uint64_t started = model::ggufProversStartedForTesting();

    for (const std::string& notADigest : {std::string("../../whole"), std::string(64, 'A'), std::string()}) {
        EXPECT_TRUE(model::proveGgufModel(whole.string(), notADigest, proofs(), options).proven);
    }
    EXPECT_FALSE(std::filesystem::exists(proofs()));
    EXPECT_FALSE(std::filesystem::exists(directory.path / "whole.json"));
    EXPECT_EQ(model::ggufProversStartedForTesting(), started + 3);

    for (const std::string& damaged : {std::string("{\"sha256\": \"") + digest + "\", \"proven\": ", std::string(R"({"proven": false, "reason": "x"})"),
                                       std::string("{\"sha256\": \"") + digest + "\", \"proven\": false, \"reason\": \"\"}"}) {
        testing::writeFile(record, damaged);
        EXPECT_TRUE(prove(whole, options).proven) << damaged;
    }
    EXPECT_EQ(model::ggufProversStartedForTesting(), started + 6);
    EXPECT_EQ(model::keptGgufModelProof(digest, proofs()), model::GgufModelProofVerdict{.proven = true});
    EXPECT_EQ(model::ggufProofDirectory("/data/models"), "/data/models/.gguf-proofs");
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
