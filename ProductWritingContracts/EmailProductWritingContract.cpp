#include "ProductWritingContracts/EmailProductWritingContract.h"

#include "ProductWritingContracts/ProductContractText.h"

namespace corvaline {

using product_contract_text::equal;

bool EmailProductWritingContext::NewMessage::operator==(const NewMessage& other) const {
    return equal(subject, other.subject);
}
bool EmailProductWritingContext::Response::operator==(const Response& other) const {
    return equal(subject, other.subject);
}
bool EmailProductWritingContext::Reply::operator==(const Reply& other) const { return equal(subject, other.subject); }
bool EmailProductWritingContext::Forward::operator==(const Forward& other) const {
    return equal(subject, other.subject);
}

EmailProductWritingContext EmailProductWritingContext::newMessage(std::string subject) {
    return {NewMessage{std::move(subject)}};
}
EmailProductWritingContext EmailProductWritingContext::response(std::string subject) {
    return {Response{std::move(subject)}};
}
EmailProductWritingContext EmailProductWritingContext::reply(std::string subject) { return {Reply{std::move(subject)}}; }
EmailProductWritingContext EmailProductWritingContext::forward(std::string subject) {
    return {Forward{std::move(subject)}};
}
EmailProductWritingContext EmailProductWritingContext::none() { return {None{}}; }

std::string EmailProductWritingContext::subject() const {
    return std::visit(
        [](const auto& situation) -> std::string {
            if constexpr (requires { situation.subject; }) {
                return situation.subject;
            } else {
                return {};
            }
        },
        value);
}

bool EmailProductContextMessage::operator==(const EmailProductContextMessage& other) const {
    return equal(senderLabel, other.senderLabel) && equal(body, other.body);
}

std::string EmailProductWritingContract::subject() const { return writingContext.subject(); }

std::string EmailProductWritingContract::context() const { return contextMessage ? contextMessage->body : std::string(); }

bool EmailProductWritingContract::operator==(const EmailProductWritingContract& other) const {
    return equal(surfaceID, other.surfaceID) && revisionId == other.revisionId &&
           surroundingContextObservationRevision == other.surroundingContextObservationRevision &&
           writingContext == other.writingContext && contextMessage == other.contextMessage &&
           equal(contextFrameID, other.contextFrameID) && maximumPromptWordCount == other.maximumPromptWordCount &&
           capacityFallbackPolicy == other.capacityFallbackPolicy && equal(userContext, other.userContext) &&
           equal(userDraft, other.userDraft);
}

template class CaseVariant<
    EmailProductWritingContext::NewMessage, EmailProductWritingContext::Response,
    EmailProductWritingContext::Reply, EmailProductWritingContext::Forward, EmailProductWritingContext::None>;

}  // namespace corvaline
