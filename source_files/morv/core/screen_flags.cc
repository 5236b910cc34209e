// What the screens have open.

#include "morv/core/screen_flags.h"

bool menu_active = false;
bool automap_active = false;
MapObject *intermission_camera = nullptr;
