// Start-up binding of the screens' routines behind the screen seams (core/screen_seams.h): HUD
// messages, font atlases, overlays, save slots, the automap, the cheats, the menus' message box
// and main page, the intermission and the finale. Runs once before any level; running it again
// changes nothing.

#pragma once

void BindScreens();
