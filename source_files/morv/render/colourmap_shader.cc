// The sector lighting: colourmap shaders and their light ramps.

#include "morv/render/colourmap_shader.h"
