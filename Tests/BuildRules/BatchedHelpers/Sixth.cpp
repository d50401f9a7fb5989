// The same alias name for another type: it must never share a batch with Fourth.cpp or
// Fifth.cpp (the second alias would not compile).
namespace {

using Count = long;

}  // namespace

long corvalineProbeSixth() { return Count{6}; }
