// Uses a function no linked library defines: the shared library must fail to link.
void corvalineProbeUndefinedSymbol();

void corvalineProbeCaller() { corvalineProbeUndefinedSymbol(); }
