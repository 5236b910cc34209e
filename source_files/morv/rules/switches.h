// Switches and buttons: the wall texture pairs of the switch definitions, swapped on the
// lines a successful special activates, and the button timers that swap a repeatable
// switch back after its TIME.
//
// The button list owns its records; a free record (btimer 0) is reused before a new one is
// appended. The specials ticker runs RunButtons once a tic; the level set-up and the
// savegame load empty the list with ClearButtons. Main thread only.

#pragma once

#include <cstdint>
#include <vector>

class Image;
struct SoundEffect;
struct line_t;

// Which part of the right side holds the switch.
enum ButtonPart : int32_t
{
    kButtonNone = 0,
    kButtonTop = 1,
    kButtonMiddle = 2,
    kButtonBottom = 3,
};

// A pressed switch waiting to come back. The first four fields are the savegame's.
struct button_t
{
    line_t *line = nullptr;
    int32_t where = kButtonNone;  // ButtonPart
    const Image *bimage = nullptr;
    int32_t btimer = 0;  // tics until bimage comes back; 0 a free record
    const SoundEffect *off_sound = nullptr;
};

// Looks up the on and off images of every switch definition (start-up).
void CacheSwitchImages();
// Deletes every button.
void ClearButtons();
// The line has a button still timing.
bool ButtonIsPressed(const line_t *line);
// Flips the switch images of the line and of the lines sharing its tag; with use_again a
// button brings each back.
void ChangeSwitchTexture(line_t *line, bool use_again, int special_flags, bool no_sound);
// One tic of every button.
void RunButtons();

// The button records in their order (savegame, tests).
std::vector<button_t *> &ButtonList();
