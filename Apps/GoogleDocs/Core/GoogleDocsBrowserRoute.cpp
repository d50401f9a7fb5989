#include "Apps/GoogleDocs/Core/GoogleDocsBrowserRoute.h"

#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceIdentity.h"
#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

GoogleDocsBrowserRoute GoogleDocsBrowserRoute::make(std::string url) {
    auto documentID = GoogleDocsBrowserURLPolicy::documentID(url);
    return make(std::move(url), std::move(documentID));
}

GoogleDocsBrowserRoute GoogleDocsBrowserRoute::make(std::string url, std::optional<std::string> documentID) {
    std::optional<std::string> tab;
    if (documentID) tab = GoogleDocsBrowserURLPolicy::documentTabID(url);
    return GoogleDocsBrowserRoute{.url = std::move(url), .documentID = std::move(documentID), .documentTabID = std::move(tab)};
}

bool GoogleDocsBrowserRoute::matches(std::string_view surfaceID) const {
    if (!documentID || !documentTabID) return false;
    return contract_fields::equal(GoogleDocsSurfaceIdentity::documentID(surfaceID), documentID) &&
           contract_fields::equal(GoogleDocsSurfaceIdentity::documentTabID(surfaceID), documentTabID);
}

std::optional<std::string> GoogleDocsBrowserRoute::documentIDFromSurfaceID(std::string_view surfaceID) {
    return GoogleDocsSurfaceIdentity::documentID(surfaceID);
}

std::optional<std::string> GoogleDocsBrowserRoute::documentTabIDFromSurfaceID(std::string_view surfaceID) {
    return GoogleDocsSurfaceIdentity::documentTabID(surfaceID);
}

bool GoogleDocsBrowserRoute::operator==(const GoogleDocsBrowserRoute& other) const {
    return contract_fields::allEqual(std::tie(url, documentID, documentTabID),
                                     std::tie(other.url, other.documentID, other.documentTabID));
}

}  // namespace corvaline
