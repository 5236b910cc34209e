#include "morv/screens/menus.h"

bool menu_active = false;
