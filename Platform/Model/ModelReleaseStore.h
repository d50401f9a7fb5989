#pragma once

// One release's files in the model cache, and the stamp that records which of them were verified.
//
//     <models>/<name>/<version>/database_en.db            a verified file (read-only)
//     <models>/<name>/<version>/database_en.db.partial    a transfer in progress, never loaded
//     <models>/<name>/<version>/.verified.json            the stamp

#include <optional>
#include <string>

#include "Platform/Model/ModelReleaseDescriptor.h"
#include "Platform/Model/ModelReleaseManifest.h"

namespace corvaline {

class ModelReleaseStore final {
public:
    ModelReleaseStore(std::string modelsDirectory, ModelReleaseManifest manifest);

    const ModelReleaseManifest& manifest() const { return manifest_; }
    std::string releaseDirectory() const;
    std::string pathOf(const ModelReleaseFile& file) const;
    std::string partialPathOf(const ModelReleaseFile& file) const;
    std::string stampPath() const;

    // At once, without reading the files: the stamp names every file of the manifest with its
    // digest, and each file still has the size and modification time it had when verified.
    bool hasVerifiedStamp() const;
    // Reads the whole file: its size and SHA-256 are the manifest's.
    bool verifyFile(const ModelReleaseFile& file) const;
    // Records every file as verified as it is now, replacing the stamp whole; false when it
    // cannot be written, the stamp before then left as it was.
    bool writeStamp() const;

    // For a load: the stamp is there and every file still hashes to its digest. Absent when
    // the release can be loaded, else what is wrong with it.
    std::optional<std::string> failureForLoading() const;
    ModelReleaseDescriptor descriptor() const;

private:
    std::string modelsDirectory_;
    ModelReleaseManifest manifest_;
};

}  // namespace corvaline
