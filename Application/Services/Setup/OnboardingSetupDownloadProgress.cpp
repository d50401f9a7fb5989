#include "Application/Services/Setup/OnboardingSetupDownloadProgress.h"

namespace corvaline {

OnboardingSetupDownloadProgress::Phase OnboardingSetupDownloadProgress::Phase::downloading(
    std::optional<double> bytesPerSecond, std::optional<double> estimatedRemainingSeconds) {
    return {Downloading{bytesPerSecond, estimatedRemainingSeconds}};
}

OnboardingSetupDownloadProgress::Phase OnboardingSetupDownloadProgress::Phase::idle() { return {Idle{}}; }

OnboardingSetupDownloadProgress::Phase OnboardingSetupDownloadProgress::Phase::completed() { return {Completed{}}; }

OnboardingSetupDownloadProgress::Phase OnboardingSetupDownloadProgress::Phase::cancelled() { return {Cancelled{}}; }

OnboardingSetupDownloadProgress::Phase OnboardingSetupDownloadProgress::Phase::failed() { return {Failed{}}; }

OnboardingSetupDownloadResult OnboardingSetupDownloadResult::completed(bool modelsPresent) {
    return {Completed{modelsPresent}};
}

OnboardingSetupDownloadResult OnboardingSetupDownloadResult::failed(std::string message) {
    return {Failed{std::move(message)}};
}

OnboardingSetupDownloadResult OnboardingSetupDownloadResult::cancelled() { return {Cancelled{}}; }

template class CaseVariant<
    OnboardingSetupDownloadProgress::Phase::Downloading, OnboardingSetupDownloadProgress::Phase::Idle,
    OnboardingSetupDownloadProgress::Phase::Completed, OnboardingSetupDownloadProgress::Phase::Cancelled,
    OnboardingSetupDownloadProgress::Phase::Failed>;
template class CaseVariant<
    OnboardingSetupDownloadResult::Completed, OnboardingSetupDownloadResult::Failed,
    OnboardingSetupDownloadResult::Cancelled>;

}  // namespace corvaline
