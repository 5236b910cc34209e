#include "morv/core/console.h"

int console_visible = 0;
QuitScreenPage quit_screen_page;
int console_blink_counter = 0;
HudFont *endoom_font = nullptr;
