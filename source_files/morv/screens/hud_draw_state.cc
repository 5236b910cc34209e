// The 2D drawing state of the screens.

#include "morv/screens/hud_draw_state.h"

int32_t hud_tic_ = 0;
