#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeRenderSurfaceAuthorization.h"

namespace corvaline {

GoogleDocsChromeRenderSurfaceAuthorizationResult GoogleDocsChromeRenderSurfaceAuthorizationResult::authorized(
    GoogleDocsChromeRenderSurfaceAuthorization authorization) {
    return {Authorized{std::move(authorization)}};
}

GoogleDocsChromeRenderSurfaceAuthorizationResult
GoogleDocsChromeRenderSurfaceAuthorizationResult::retryableHostSettlement(
    GoogleDocsChromeHostSettlementRenderDeferral deferral) {
    return {RetryableHostSettlement{deferral}};
}

GoogleDocsChromeRenderSurfaceAuthorizationResult
GoogleDocsChromeRenderSurfaceAuthorizationResult::definitiveRejected() {
    return {DefinitiveRejected{}};
}

template class CaseVariant<
    GoogleDocsChromeRenderSurfaceAuthorizationResult::Authorized,
    GoogleDocsChromeRenderSurfaceAuthorizationResult::RetryableHostSettlement,
    GoogleDocsChromeRenderSurfaceAuthorizationResult::DefinitiveRejected>;

}  // namespace corvaline
