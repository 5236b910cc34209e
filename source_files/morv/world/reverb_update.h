// The per-tic reverb update: from where the console player stands, chooses the reverb
// node's parameters and whether sound effects are routed into it (sector_reverb).
//
// Run once a tic at the end of the console player's think, on the main thread; it only
// hands values to the reverb node, which applies them on the device thread.

#pragma once

#include "ddf/reverb.h"
#include "morv/core/console_variable.h"

// 0 none, 1 headphones, 2 speakers: the automatic reverb of sectors without a preset.
extern ConsoleVariable dynamic_reverb;

// Set while the console player's sector has a reverb preset of its own.
extern bool sector_reverb;

// Where the player stands: the position, whether the sector's ceiling is the sky, and the
// sector's reverb preset (its sector type's REVERB_PRESET), null when it has none.
struct ReverbPlace
{
    float x = 0.0f;
    float y = 0.0f;
    bool sky_ceiling = false;
    const ReverbDefinition *sector_preset = nullptr;
};

void UpdateReverb(const ReverbPlace &place);

// The average open distance around (x, y) over the eight traces (north, the four
// diagonals, south, west, east).
float MeasureOpenSpace(float x, float y);

// One trace's contribution: |hit y - y| for north and south, |hit x - x| for west and
// east, the straight distance for the diagonals.
enum ReverbTraceMeasure
{
    kReverbTraceVertical,
    kReverbTraceHorizontal,
    kReverbTraceDiagonal,
};
float ReverbTraceDistance(ReverbTraceMeasure measure, float x, float y, float hit_x, float hit_y);

// The room size a measured average calls for (0 when it is open enough to keep the preset's
// own): outdoors 0.3 above 350, else 0.2; indoors 0.2 above 350, else 0.1; nothing from 700.
float RoomSizeForOpenSpace(bool sky_ceiling, float average);
