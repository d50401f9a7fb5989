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
    // digest, and each file still has the size, modification time and inode it had when
    // verified. A stamp this process made but could not write counts the same.
    bool hasVerifiedStamp() const;
    // Reads the whole file: its size and SHA-256 are the manifest's.
    bool verifyFile(const ModelReleaseFile& file) const;
    // Records every file as verified as it is now, replacing the stamp whole. False when it
    // cannot be written (errno says why): the stamp on disk is then left as it was, and the
    // release counts as verified in this process while its files stay as they are; the next
    // process verifies them again and writes the stamp where the disk allows.
    bool writeStamp() const;
    // A new process's view: the stamps that could not be written are forgotten.
    static void forgetUnwrittenStampsForTesting();

    // For a load: the stamp is there and every file still hashes to its digest. Absent when
    // the release can be loaded, else what is wrong with it.
    std::optional<std::string> failureForLoading() const;
    ModelReleaseDescriptor descriptor() const;

private:
    bool matchesFiles(const std::string& stampText) const;

    std::string modelsDirectory_;
    ModelReleaseManifest manifest_;
};

}  // namespace corvaline
