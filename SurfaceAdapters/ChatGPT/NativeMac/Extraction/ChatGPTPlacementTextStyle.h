#pragma once

// The font rules the placement extractors of every product share live with the ChatGPT placement
// extractor.
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTPlacementExtractor.h"
