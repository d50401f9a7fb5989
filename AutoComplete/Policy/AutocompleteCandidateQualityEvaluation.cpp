#include "AutoComplete/Policy/AutocompleteCandidateQualityEvaluation.h"

#include <ostream>

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

std::optional<int64_t> AutocompleteLazyCharacterCount::value() const {
    if (!text_) return std::nullopt;
    if (!count_) count_ = static_cast<int64_t>(text::graphemeCount(*text_));
    return count_;
}

bool operator==(const AutocompleteLazyCharacterCount& a, const AutocompleteLazyCharacterCount& b) {
    if (a.text_.has_value() != b.text_.has_value()) return false;
    if (!a.text_ || *a.text_ == *b.text_) return true;
    return a.value() == b.value();
}

std::ostream& operator<<(std::ostream& stream, const AutocompleteLazyCharacterCount& count) {
    if (const std::optional<int64_t> value = count.value()) return stream << *value;
    return stream << "nullopt";
}

AutocompleteCandidateQualityEvidence AutocompleteCandidateQualityEvidence::accepted(std::string reason) {
    return {Accepted{std::move(reason)}};
}

AutocompleteCandidateQualityEvidence AutocompleteCandidateQualityEvidence::rejected(std::string reason) {
    return {Rejected{std::move(reason)}};
}

AutocompleteCandidateQualityEvidence AutocompleteCandidateQualityEvidence::unavailable() { return {Unavailable{}}; }

AutocompleteCandidateQualityEvaluation::Outcome AutocompleteCandidateQualityEvaluation::Outcome::accepted(
    std::string text) {
    return {Accepted{std::move(text)}};
}

AutocompleteCandidateQualityEvaluation::Outcome AutocompleteCandidateQualityEvaluation::Outcome::rejected(
    AutocompleteCandidateQualityRejectionReason reason) {
    return {Rejected{reason}};
}

template class CaseVariant<
    AutocompleteCandidateQualityEvidence::Accepted, AutocompleteCandidateQualityEvidence::Rejected,
    AutocompleteCandidateQualityEvidence::Unavailable>;
template class CaseVariant<
    AutocompleteCandidateQualityEvaluation::Outcome::Accepted,
    AutocompleteCandidateQualityEvaluation::Outcome::Rejected>;

}  // namespace corvaline
