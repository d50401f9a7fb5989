#include "Application/Runtime/ProductPipelines/AppProductAdapter.h"

namespace corvaline {

template class CaseVariant<
    std::shared_ptr<const ChatWritingAdapter>, std::shared_ptr<const EmailWritingAdapter>,
    std::shared_ptr<const PlainTextWritingAdapter>>;

}  // namespace corvaline
