// The lighting of walls, planes and flood fills.

#include "morv/render/surface_lighting.h"

int swirl_mode = 0;
bool thick_liquid = false;
