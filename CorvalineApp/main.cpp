#include "CorvalineApp/CorvalineAppMain.h"

int main(int argc, char** argv) { return corvaline::runCorvalineApp(argc, argv); }
