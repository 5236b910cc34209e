// The automap's state record.

#include "morv/flow/automap_state.h"

AutomapState automap;
