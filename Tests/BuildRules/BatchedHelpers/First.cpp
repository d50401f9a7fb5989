// Two sources of one library keep a helper of the same name; where library sources compile in
// batches, they must never share one (a second definition would not compile).
namespace {

int helper() { return 1; }

}  // namespace

int corvalineProbeFirst() { return helper(); }
