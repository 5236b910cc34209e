// A sliding door moving on a line (one per opening door, owned by the active slider list of
// the line specials). The gap code reads how far the door is open to decide whether the
// line leaves an opening.

#pragma once

#include <cstdint>

class SliderDefinition;
struct line_t;

struct slider_move_t
{
    const SliderDefinition *info = nullptr;
    line_t *line = nullptr;
    float opening = 0;           // how far the door is open, along the line
    float previous_opening = 0;  // before this tic's step (not saved)
    float target = 0;            // the opening when fully open
    float line_length = 0;       // not saved
    int32_t direction = 0;       // 1 opening, 0 waiting, -1 closing
    int32_t waited = 0;          // tics left while waiting
    bool sfxstarted = false;
    bool final_open = false;
};
