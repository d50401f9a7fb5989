// The same alias line as Fourth.cpp's.
namespace {

using Count = int;

}  // namespace

int corvalineProbeFifth() { return Count{5}; }
