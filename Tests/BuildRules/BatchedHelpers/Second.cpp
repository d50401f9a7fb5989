// The other source with a helper of that name (see First.cpp).
namespace {

int helper() { return 2; }

}  // namespace

int corvalineProbeSecond() { return helper(); }
