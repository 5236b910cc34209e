// The menu sounds: looked up by the menus' set-up, played by the menus and by the game flow
// when a key on the title screen opens them. Main thread only.

#pragma once

struct SoundEffect;

// The menu sounds ("MENU_IN" ... ), played in the interface category with no origin.
extern const SoundEffect *sound_menu_in;       // a page entered, returned to or turned
extern const SoundEffect *sound_menu_out;      // the menus closed, a box answered
extern const SoundEffect *sound_menu_move;     // the cursor moves, once per step
extern const SoundEffect *sound_menu_select;   // a row activated
extern const SoundEffect *sound_menu_slider;   // a page turned by left/right, screen_hud
extern const SoundEffect *sound_menu_refused;  // an action refused

void PlayMenuSound(const SoundEffect *sound);
