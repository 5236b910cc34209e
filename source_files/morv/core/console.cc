#include "morv/core/console.h"

int console_visible = 0;
