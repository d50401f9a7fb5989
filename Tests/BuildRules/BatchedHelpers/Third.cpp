// A source whose names differ from First.cpp's: it may share First.cpp's batch.
namespace {

int other() { return 3; }

}  // namespace

int corvalineProbeThird() { return other(); }
