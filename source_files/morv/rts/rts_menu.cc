#include "morv/rts/rts_menu.h"

bool rts_menu_active = false;
