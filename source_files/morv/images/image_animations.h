// Image animations: rings of image records that step once per tic.
//
// The animation set-up links each sequence of textures, flats or graphics once at start-up;
// the game ticker calls AdvanceImageAnimations first in every tic; a texture request with
// the animation flag draws a record's current frame. Each record of a ring steps through
// the whole ring from itself. Main thread only.

#pragma once

class Image;
class ImageContainer;

// State of the game that the animations and the swirl of liquids read. Plain data until the
// game flow and the thinker take them over; erraticism_active is the game ticker's
// (morv/rules/level_ticker.h).
enum GameStateKind : int
{
    kGameStateNothing = 0,
    kGameStateTitleScreen = 1,
    kGameStateLevel = 2,
    kGameStateIntermission = 3,
    kGameStateFinale = 4,
};
extern int game_state;
extern bool time_stop_active;

// Links the non-null images in array order into one ring at `speed` tics a step; an image
// already in a ring is replaced by a copy (sharing its built textures). The array is
// rewritten with the records linked. Fewer than two links nothing.
void LinkImageAnimation(Image **images, int count, int speed);
// One tic: graphics always; textures and flats unless time is stopped in a game.
void AdvanceImageAnimations();
void AdvanceContainerAnimations(const ImageContainer &container);
