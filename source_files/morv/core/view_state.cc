// The view the renderer draws from, and the renderer's settings of the frame.

#include "morv/core/view_state.h"

#include "morv/core/console_variable.h"

// Holds the renderer's shared view record, zeroed apart from its light multipliers of 1, and its
// console variables.
ViewState view_state = {};
float view_roll = 0;
PackedColour sky_top_colour = 0x000000FF;

ConsoleVariable renderer_near_clip("renderer_near_clip", "1", kConsoleVariableFlagArchive);
// StartFrame overwrites the float value each frame, so a configured number does not last.
ConsoleVariable renderer_far_clip("renderer_far_clip", "64000", kConsoleVariableFlagArchive);
ConsoleVariable draw_culling("draw_culling", "0", kConsoleVariableFlagArchive);
// The last two arguments are the bounds.
ConsoleVariable draw_culling_distance("draw_culling_distance", "3000", kConsoleVariableFlagArchive,
                                      nullptr, 1000, 16000);
ConsoleVariable cull_fog_color("cull_fog_color", "0", kConsoleVariableFlagArchive);
