// Map objects and the view player's weapon drawn as models: the part of the thing drawing
// and of the weapon drawing that hands a model state to the MD2/MD3 or MDL renderer with
// its skin, frames and frame blend.
//
// The thing drawing (things.h) calls DrawModelThing for a record whose state is a model
// frame; the frame's weapon step calls DrawWeaponModel under the world matrices. Model
// entries come from the model table (data/model_table.h). Main thread only.

#pragma once

struct DrawThing;
struct Player;

// Draws the record if it belongs to the pass: true for an invisible object, the pass flag
// after drawing, and for a model of the other pass its own solid flag.
bool DrawModelThing(DrawThing *thing, bool solid);

// Slot 0's model state of the player's weapon; nothing while zoomed with a zoom state or
// when the state is not a model state.
void DrawWeaponModel(Player *player);
