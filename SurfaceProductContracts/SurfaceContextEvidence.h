#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// Identifies the source of a context (a conversation, a thread, the message being
// answered) so that context read earlier may still be used for it. The identity is
// opaque: two proofs are equal only when their identities are the same bytes, so a
// source whose text the app re-normalized counts as a different source.
struct SurfaceContextContinuityProof {
    std::string opaqueIdentity;

    bool operator==(const SurfaceContextContinuityProof&) const = default;
};

struct SurfaceContextReadProof {
    std::optional<SurfaceContextContinuityProof> continuityProof{};

    bool operator==(const SurfaceContextReadProof&) const = default;
};

enum class SurfaceContextOmission {
    leadingFactsOutsideReadCapacity,
    factsOmittedFromOtherwiseProvenContext,
};
std::string_view name(SurfaceContextOmission omission);

enum class SurfaceContextUnavailableReason {
    sourceMissing,
    readFailed,
    unsupportedStructure,
};
std::string_view name(SurfaceContextUnavailableReason reason);

struct SurfaceContextUnavailability {
    SurfaceContextUnavailableReason reason;
    std::optional<SurfaceContextContinuityProof> continuityProof{};

    bool operator==(const SurfaceContextUnavailability&) const = default;
};

// What a read established about a context, without the context itself.
struct SurfaceContextReadState {
    struct NotRead {
        std::optional<SurfaceContextContinuityProof> continuityProof{};
        bool operator==(const NotRead&) const = default;
    };
    struct ProvenEmpty {
        SurfaceContextReadProof proof;
        bool operator==(const ProvenEmpty&) const = default;
    };
    struct Proven {
        SurfaceContextReadProof proof;
        bool operator==(const Proven&) const = default;
    };
    struct Partial {
        SurfaceContextReadProof proof;
        SurfaceContextOmission omission;
        bool operator==(const Partial&) const = default;
    };
    struct Unavailable {
        SurfaceContextUnavailability unavailability;
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<NotRead, ProvenEmpty, Proven, Partial, Unavailable> value;

    static SurfaceContextReadState notRead(std::optional<SurfaceContextContinuityProof> continuityProof = std::nullopt);
    static SurfaceContextReadState provenEmpty(SurfaceContextReadProof proof);
    static SurfaceContextReadState proven(SurfaceContextReadProof proof);
    static SurfaceContextReadState partial(SurfaceContextReadProof proof, SurfaceContextOmission omission);
    static SurfaceContextReadState unavailable(SurfaceContextUnavailability unavailability);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    // The continuity proof of whichever case carries one, directly, in its read proof
    // or in its unavailability.
    std::optional<SurfaceContextContinuityProof> continuityProof() const;
    // Whether the read established what the context contains (empty, whole or in part).
    bool establishesContextContents() const;

    bool operator==(const SurfaceContextReadState&) const = default;
};
extern template class CaseVariant<
    SurfaceContextReadState::NotRead, SurfaceContextReadState::ProvenEmpty, SurfaceContextReadState::Proven,
    SurfaceContextReadState::Partial, SurfaceContextReadState::Unavailable>;

// What a surface read proved about the context around a compose field. An unread
// context is never an empty one, and a cut one always says what was left out.
template <class V>
struct SurfaceContextEvidence {
    // The cases without a value are the read state's own.
    using NotRead = SurfaceContextReadState::NotRead;
    using ProvenEmpty = SurfaceContextReadState::ProvenEmpty;
    struct Proven {
        V value;
        SurfaceContextReadProof proof;
        bool operator==(const Proven&) const = default;
    };
    struct Partial {
        V value;
        SurfaceContextReadProof proof;
        SurfaceContextOmission omission;
        bool operator==(const Partial&) const = default;
    };
    using Unavailable = SurfaceContextReadState::Unavailable;
    std::variant<NotRead, ProvenEmpty, Proven, Partial, Unavailable> value;

    static SurfaceContextEvidence notRead(std::optional<SurfaceContextContinuityProof> continuityProof = std::nullopt) {
        return {NotRead{std::move(continuityProof)}};
    }
    static SurfaceContextEvidence provenEmpty(SurfaceContextReadProof proof) { return {ProvenEmpty{std::move(proof)}}; }
    static SurfaceContextEvidence proven(V contents, SurfaceContextReadProof proof) {
        return {Proven{std::move(contents), std::move(proof)}};
    }
    static SurfaceContextEvidence partial(V contents, SurfaceContextReadProof proof, SurfaceContextOmission omission) {
        return {Partial{std::move(contents), std::move(proof), omission}};
    }
    static SurfaceContextEvidence unavailable(SurfaceContextUnavailability unavailability) {
        return {Unavailable{std::move(unavailability)}};
    }

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    SurfaceContextReadState readState() const {
        return std::visit(
            [](const auto& evidence) -> SurfaceContextReadState {
                using Case = std::decay_t<decltype(evidence)>;
                if constexpr (std::is_same_v<Case, Proven>) {
                    return SurfaceContextReadState::proven(evidence.proof);
                } else if constexpr (std::is_same_v<Case, Partial>) {
                    return SurfaceContextReadState::partial(evidence.proof, evidence.omission);
                } else {
                    return {evidence};
                }
            },
            value);
    }

    // The value of a full or partial read; absent for every other case, including an
    // empty context that was read successfully. A copy, so that it outlives a
    // temporary evidence (the result of `map`, a contract built in place).
    std::optional<V> provenValue() const {
        if (const auto* proven = as<Proven>()) return proven->value;
        if (const auto* partial = as<Partial>()) return partial->value;
        return std::nullopt;
    }

    // Carries the evidence over to another value type. The function runs only for
    // the cases that hold a value; the others keep their proofs unchanged.
    template <class Function>
    auto map(Function&& transform) const -> SurfaceContextEvidence<std::decay_t<std::invoke_result_t<Function&, const V&>>> {
        using W = std::decay_t<std::invoke_result_t<Function&, const V&>>;
        using Result = SurfaceContextEvidence<W>;
        return std::visit(
            [&](const auto& evidence) -> Result {
                using Case = std::decay_t<decltype(evidence)>;
                if constexpr (std::is_same_v<Case, Proven>) {
                    return Result::proven(transform(evidence.value), evidence.proof);
                } else if constexpr (std::is_same_v<Case, Partial>) {
                    return Result::partial(transform(evidence.value), evidence.proof, evidence.omission);
                } else {
                    return {evidence};
                }
            },
            value);
    }

    bool operator==(const SurfaceContextEvidence&) const = default;
};

}  // namespace corvaline
