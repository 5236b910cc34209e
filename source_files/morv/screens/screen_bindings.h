// Start-up binding of the screens' routines behind the screen seams (core/screen_seams.h): HUD
// messages, font atlases, overlays, save slot thumbnails, the automap and the menus' message
// box. Runs once before any level; running it again changes nothing.

#pragma once

void BindScreens();
