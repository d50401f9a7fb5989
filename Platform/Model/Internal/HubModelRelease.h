#pragma once

// The steps of installing a model from the hub, around the download of its files:
//
//     <models>/<owner>--<name>/refs/<revision>              the commit a branch or tag resolved to
//     <models>/<owner>--<name>/<commit>/                    the hub's files, stamped (ModelReleaseStore)
//     <models>/<owner>--<name>/<commit>/.hub-release.json   the release found for that commit
//     <models>/<owner>--<name>/<commit>/gguf/q8_0/          the runtime's model made from them, stamped
//
// resolveHubRelease() finds the files of a source without pins (once: its answer is kept), and
// prepareHubModel() turns verified files into the runtime's model, proves it and stamps it.

#include <functional>
#include <optional>
#include <string>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelHubSource.h"
#include "Platform/Model/ModelReleaseManifest.h"
#include "Platform/Network/NetworkRequest.h"

namespace corvaline {
class NetworkTransport;
}

namespace corvaline::model {

// The release of a source's files: from its pins, else from what an earlier resolution kept.
// Absent when the source has not been resolved yet. Never touches the network.
std::optional<std::string> knownHubManifestJSON(const std::string& modelsDirectory, const ModelHubSource& source);

struct HubResolution {
    // The release of the files; absent on failure.
    std::optional<std::string> manifestJSON{};
    // Why not, in words for the person who named the model.
    std::string failure{};
};

// Asks the hub for the commit of the source's revision, the files a causal language model needs
// and each file's size and digest; small files are fetched on the way (checked against their git
// blob id) and put in place. The release is kept for knownHubManifestJSON(). Cancelling the
// awaiting task raises CancellationError.
Async<HubResolution> resolveHubRelease(ModelHubSource source, std::string modelsDirectory, NetworkTransport& transport);

// Why the hub will not serve the file at `url` (a HEAD request), absent when it will: a pinned
// release asks this once before its download, so that a refusal fails at once with its reason.
Async<std::optional<std::string>> hubFileRefusal(ModelHubSource source, std::string url, NetworkTransport& transport);

// The header fields of a request to `url`: the hub's token when `url` is on the hub's endpoint.
NetworkHTTPHeaders hubRequestHeaders(const std::string& url);

// The runtime's model of a verified hub release: its directory and the release that names it.
std::string preparedModelDirectory(const std::string& modelsDirectory, const ModelReleaseManifest& hubRelease);
// The prepared model's release (kept in that directory) when it is there and stamped: at once,
// without hashing the model.
std::optional<std::string> preparedModelReleaseJSON(const std::string& modelsDirectory, const ModelReleaseManifest& hubRelease);
// Why the runtime's check refuses the model at `path`, its verdict kept for the cache at
// `modelsDirectory` (by digest, so a model proven once answers at once); absent when proven.
std::optional<std::string> preparedModelRefusal(const std::string& modelsDirectory, const std::string& path,
                                                const std::string& sha256);

// Converts the hub release's verified files into the runtime's model, proves it in a child
// process and stamps it; does nothing when a stamped one is there (`recheck`: whose file still
// hashes to its digest). Blocking: off the main thread. Absent on success, else why the model
// cannot be used.
std::optional<std::string> prepareHubModel(const std::string& modelsDirectory, const ModelReleaseManifest& hubRelease,
                                           bool recheck = false);

// At once: the release of a hub configuration is known, its files are stamped and so is the
// runtime's model made from them.
bool isHubModelInstalled(const ModelCacheConfiguration& configuration);
// The release of a hub configuration's files: its own, else the one found since it was made.
std::optional<ModelReleaseManifest> hubRelease(const ModelCacheConfiguration& configuration);
// The hub model's name ("owner/name") and the size of its files (0 while they are not known).
ModelInfo hubModelInfo(const ModelCacheConfiguration& configuration);

// Why the last install of `source` in this process failed (absent: it did not, or it has been
// installed since): what a load says when the model is not there.
void recordHubInstallFailure(const ModelHubSource& source, std::optional<std::string> failure);
std::optional<std::string> hubInstallFailure(const ModelHubSource& source);

// Tests put a converter and a prover of their own in place (empty functions: the real ones).
struct HubModelPreparationSteps {
    std::function<std::optional<std::string>(const std::string& sourceDirectory, const std::string& outputPath)> convert;
    // The reason a model at `path` with digest `sha256` is refused; absent when proven.
    std::function<std::optional<std::string>(const std::string& path, const std::string& sha256)> prove;
};
void setHubModelPreparationStepsForTesting(HubModelPreparationSteps steps);

}  // namespace corvaline::model
