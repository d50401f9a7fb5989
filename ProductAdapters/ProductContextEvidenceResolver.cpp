#include "ProductAdapters/ProductContextEvidenceResolver.h"

#include "Platform/Core/Identifiers.h"

namespace corvaline {

std::string freshProductContextIdentityNamespace() { return text::lowercased(makeUUIDString()); }

}  // namespace corvaline
