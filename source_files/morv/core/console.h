// The console: the text window over the game that takes typed commands.
//
// For now it holds the open flag, which the level ticker reads (the level stands still while
// the console is open), and the quit screen's text page with the blink counter and the
// ENDOOM font that the quit screen is drawn with; the console itself keeps them once it is
// built. Main thread only.

#pragma once

#include <cstdint>

class HudFont;

extern int console_visible;  // 0 closed, 1 open

constexpr int kQuitScreenRows = 25;
constexpr int kQuitScreenColumns = 80;

// The ENDOOM text page: 25 lines of 80 character and attribute byte pairs. An attribute's low
// four bits are the character's colour, bits 4 to 6 the background, bit 7 blinks.
struct QuitScreenPage
{
    bool present = false;  // made from the ENDOOM lump
    int first_line_length = 0;  // bytes in the first line; 160 for a whole page
    uint8_t cells[kQuitScreenRows][kQuitScreenColumns * 2] = {};
};

extern QuitScreenPage quit_screen_page;
extern int console_blink_counter;  // counts up each tic and wraps at 32; blinking text shows below 16
extern HudFont *endoom_font;       // an image font; null until the console fonts are made
