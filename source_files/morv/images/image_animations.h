// Image animations: rings of image records that step once per tic.
//
// The animation set-up links each sequence of textures, flats or graphics once at start-up;
// the game ticker calls AdvanceImageAnimations first in every tic; a texture request with
// the animation flag draws a record's current frame. Each record of a ring steps through
// the whole ring from itself. Main thread only.

#pragma once

#include "morv/core/game_settings.h"

class Image;
class ImageContainer;

// The game state is the game flow's (morv/core/game_settings.h); time_stop_active stays plain
// data until the thinker takes it over.
extern bool time_stop_active;

// Links the non-null images in array order into one ring at `speed` tics a step; an image
// already in a ring is replaced by a copy (sharing its built textures). The array is
// rewritten with the records linked. Fewer than two links nothing.
void LinkImageAnimation(Image **images, int count, int speed);
// One tic: graphics always; textures and flats unless time is stopped in a game.
void AdvanceImageAnimations();
void AdvanceContainerAnimations(const ImageContainer &container);
