// An app of the probe, which links the first.
