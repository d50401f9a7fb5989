#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "ProductWritingContracts/ProductPromptPolicies.h"

namespace corvaline {

// The situation an e-mail is written in, with its subject.
struct EmailProductWritingContext {
    struct NewMessage {
        std::string subject;
        bool operator==(const NewMessage& other) const;
    };
    struct Response {
        std::string subject;
        bool operator==(const Response& other) const;
    };
    struct Reply {
        std::string subject;
        bool operator==(const Reply& other) const;
    };
    struct Forward {
        std::string subject;
        bool operator==(const Forward& other) const;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    CaseVariant<NewMessage, Response, Reply, Forward, None> value;

    static EmailProductWritingContext newMessage(std::string subject);
    static EmailProductWritingContext response(std::string subject);
    static EmailProductWritingContext reply(std::string subject);
    static EmailProductWritingContext forward(std::string subject);
    static EmailProductWritingContext none();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The carried subject; empty for `none`.
    std::string subject() const;

    bool operator==(const EmailProductWritingContext&) const = default;
};
extern template class CaseVariant<
    EmailProductWritingContext::NewMessage, EmailProductWritingContext::Response,
    EmailProductWritingContext::Reply, EmailProductWritingContext::Forward, EmailProductWritingContext::None>;

// The message being answered or forwarded.
struct EmailProductContextMessage {
    std::optional<std::string> senderLabel{};
    std::string body;

    bool operator==(const EmailProductContextMessage& other) const;
};

struct EmailProductWritingContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::optional<uint64_t> surroundingContextObservationRevision{};
    EmailProductWritingContext writingContext = EmailProductWritingContext::none();
    std::optional<EmailProductContextMessage> contextMessage{};
    std::optional<std::string> contextFrameID{};
    // The prompt's word budget; absent for none. A negative maximum counts as 0.
    std::optional<int64_t> maximumPromptWordCount{};
    ProductPromptCapacityFallbackPolicy capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::preserveContextOrSkip;
    std::string userContext;
    std::string userDraft;

    std::string subject() const;
    // The context message's body, or the empty string.
    std::string context() const;

    bool operator==(const EmailProductWritingContract& other) const;
};

}  // namespace corvaline
