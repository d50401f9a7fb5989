// Two sources that name a helper type by the same alias line may share a batch (the second line
// declares the same alias again); see Fifth.cpp.
namespace {

using Count = int;

}  // namespace

int corvalineProbeFourth() { return Count{4}; }
