// The menu sounds.

#include "morv/world/menu_sounds.h"

#include "morv/world/sound_effects.h"

const SoundEffect *sound_menu_in = nullptr;
const SoundEffect *sound_menu_out = nullptr;
const SoundEffect *sound_menu_move = nullptr;
const SoundEffect *sound_menu_select = nullptr;
const SoundEffect *sound_menu_slider = nullptr;
const SoundEffect *sound_menu_refused = nullptr;

// The pointer is handed on as it is, so before the menus' set-up has looked the sounds up
// StartSoundEffect receives null.
void PlayMenuSound(const SoundEffect *sound)
{
    StartSoundEffect(sound, kCategoryInterface, nullptr, 0);
}
