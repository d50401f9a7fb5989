// A source of a library's lower layer that includes a header of the part above it: the layer's
// include root holds only its own directories, so the header is not found.
#include "Tests/BuildRules/LayerHeader/Upper/Upper.h"

namespace corvaline {
int corvalineProbeLayerHeader() { return corvalineProbeUpper(); }
}  // namespace corvaline
