// The automap's state record: its position, zoom, mode switches, marks and colours. The
// automap (screens/automap.h) changes it; the game flow keeps a copy while a load may still
// be refused and puts it back. Main thread only.

#pragma once

#include <cstdint>

constexpr int kTotalAutomapColors = 13;
constexpr int kTotalAutomapMarks = 9;
constexpr float kAutomapEmptyMark = -777.0f;  // a mark's x while the mark is empty

struct AutomapMark
{
    float x = kAutomapEmptyMark, y = 0;
};

// The map's one record. The rotate switch is the configuration key rotate_map itself
// (core/settings.h), so the configuration file keeps it.
struct AutomapState
{
    bool init_pending = true;  // set up for the level at the next opening
    bool follow = true;        // the map centre follows the camera
    int32_t grid = 0;
    int32_t cheat_level = 0;  // 0, 1 all lines, 2 all lines and things
    bool show_all_lines = false;
    bool show_all_things = false;
    bool all_map_effect = false;  // set only through ApplyAutomapState
    bool hide_lines = false;
    AutomapMark marks[kTotalAutomapMarks];
    int32_t next_mark = 0;       // 0..8, wraps
    float pan_x = 0, pan_y = 0;  // map units per tic while a pan key is held
    float zoom_step = -1;        // factor per tic while a zoom key is held; -1 none
    float zoom = 0;              // 0.5..100; 2 from the first level on
    float minimum_x = 0, minimum_y = 0, maximum_x = 0, maximum_y = 0;
    float map_size = 0;  // the larger extent of the bounds
    float centre_x = 0, centre_y = 0;
    float frame_scale = 0;  // set by each drawing; 0 until the map has been drawn
    int32_t arrow_style = 0;
    uint32_t colours[kTotalAutomapColors] = {
        0x282870FF, 0x707070FF, 0xFF0000FF, 0xC08050FF, 0xC08050FF, 0xDCDC00FF, 0x00C8C8FF,
        0xFFFFFFFF, 0x00FF00FF, 0xDC0000FF, 0x0000FFFF, 0xFFBC00FF, 0x783C1EFF,
    };
};

extern AutomapState automap;
