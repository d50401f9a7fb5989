#pragma once

// How a hub model's config.json and tensor names become the runtime's: for each architecture we
// ship (the llama family, gpt2), the hyperparameters under the runtime's keys and, for every
// weight the runtime loads, the hub tensor it comes from, the shape that tensor must have and how
// its elements are rearranged. Shapes are written outermost first, as the hub writes them; the
// runtime's tensor of shape [rows, columns] here is its {columns, rows}.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvaline::model {

struct HubMetadataValue {
    std::string key;
    std::variant<uint32_t, float, std::string, bool> value;
};

struct HubTensorPlan {
    enum class Rearrangement {
        none,
        // A [columns, rows] matrix of gpt2's one-dimensional convolutions, written [rows, columns].
        transpose,
        // The rows of a query or key projection, reordered from halves of each head to the
        // interleaved pairs the runtime's rotary embedding expects (`heads` heads).
        interleaveRotaryHalves,
    };

    std::string ggufName;
    std::string hubName;
    // The hub tensor's shape, outermost first.
    std::vector<int64_t> hubShape;
    Rearrangement rearrangement = Rearrangement::none;
    int64_t heads = 0;
};

struct HubArchitecture {
    // general.architecture: "llama" or "gpt2".
    std::string name;
    std::vector<HubMetadataValue> metadata;
    std::vector<HubTensorPlan> tensors;
    // Hub tensors the runtime has no use for (attention masks kept as buffers, a tied output).
    std::vector<std::string> ignoredHubNames;
    int64_t vocabularySize = 0;
    int64_t contextLength = 0;
};

// The plan for the model config.json describes; absent, with the reason in `error`, for an
// architecture or a setting the runtime cannot run as the hub's own code would.
// `hubTensorNames` are the names the weight files hold (their prefixes differ between exports).
std::optional<HubArchitecture> planHubArchitecture(const nlohmann::json& config, const std::vector<std::string>& hubTensorNames,
                                                   std::string* error = nullptr);

}  // namespace corvaline::model
