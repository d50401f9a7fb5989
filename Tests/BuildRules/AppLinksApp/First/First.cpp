// An app of the probe.
