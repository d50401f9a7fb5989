#pragma once

// The model download as the onboarding shows it: one record per state of the download manager,
// and the outcome of one download run.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

struct OnboardingSetupDownloadProgress {
    struct Phase {
        struct Downloading {
            std::optional<double> bytesPerSecond;
            std::optional<double> estimatedRemainingSeconds;
            bool operator==(const Downloading&) const = default;
        };
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        struct Completed {
            bool operator==(const Completed&) const = default;
        };
        struct Cancelled {
            bool operator==(const Cancelled&) const = default;
        };
        struct Failed {
            bool operator==(const Failed&) const = default;
        };
        CaseVariant<Downloading, Idle, Completed, Cancelled, Failed> value;

        static Phase downloading(std::optional<double> bytesPerSecond, std::optional<double> estimatedRemainingSeconds);
        static Phase idle();
        static Phase completed();
        static Phase cancelled();
        static Phase failed();
        template <class Case>
        bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case>
        const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Phase&) const = default;
    };

    Phase phase = Phase::idle();
    std::string statusText{};
    // 0 while the fraction is not determinate.
    double overallProgress = 0;
    // As reported, also when not determinate.
    double rawProgress = 0;
    bool isProgressDeterminate = true;
    int64_t completedBytes = 0;
    std::optional<int64_t> totalBytes{};
    int64_t completedFileCount = 0;
    int64_t totalFileCount = 0;
    std::optional<std::string> currentFileName{};
    int64_t attempt = 0;
    int64_t maxAttempts = 0;
    std::optional<std::string> lastErrorDescription{};

    bool operator==(const OnboardingSetupDownloadProgress&) const = default;
};
extern template class CaseVariant<
    OnboardingSetupDownloadProgress::Phase::Downloading, OnboardingSetupDownloadProgress::Phase::Idle,
    OnboardingSetupDownloadProgress::Phase::Completed, OnboardingSetupDownloadProgress::Phase::Cancelled,
    OnboardingSetupDownloadProgress::Phase::Failed>;

// How one download run ended.
struct OnboardingSetupDownloadResult {
    // The manager returned normally; the flag is the models-present check made right after.
    struct Completed {
        bool modelsPresent = false;
        bool operator==(const Completed&) const = default;
    };
    // The manager threw; the error's localized description.
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    CaseVariant<Completed, Failed, Cancelled> value;

    static OnboardingSetupDownloadResult completed(bool modelsPresent);
    static OnboardingSetupDownloadResult failed(std::string message);
    static OnboardingSetupDownloadResult cancelled();
    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const OnboardingSetupDownloadResult&) const = default;
};
extern template class CaseVariant<
    OnboardingSetupDownloadResult::Completed, OnboardingSetupDownloadResult::Failed,
    OnboardingSetupDownloadResult::Cancelled>;

}  // namespace corvaline
