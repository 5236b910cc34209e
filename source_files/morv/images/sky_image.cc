// The level's sky image.

#include "morv/images/sky_image.h"

const Image *sky_image = nullptr;
