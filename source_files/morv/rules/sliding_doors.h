// Sliding doors: two-sided lines whose middle texture slides sideways to open a passage,
// from the SLIDER sub-record of a line type.
//
// Each opening door is a slider_move_t owned by the active slider list and linked from its
// line; RunActiveSliders steps them once a level tic after the plane movers, deleted sliders
// leave the list after the pass. The line-gap code and the renderer read the opening.
// Main thread only.

#pragma once

#include <vector>

#include "morv/world/slider_move.h"

class LineType;
struct MapObject;

// Starts the door on the door line, or ends the wait of a waiting door used by a player.
bool RunSlidingDoor(line_t *door, line_t *activating_line, MapObject *thing,
                    const LineType *line_type);
// One step of one door.
void MoveSlider(slider_move_t *slider);
// One tic of every door; nothing while time is stopped.
void RunActiveSliders();
// Appends a restored slider (savegame load).
void AddActiveSlider(slider_move_t *slider);
// Deletes every slider, clearing the line links (the level's release).
void DeleteAllSliders();
// The doors in their order.
const std::vector<slider_move_t *> &ActiveSliders();
