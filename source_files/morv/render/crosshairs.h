// The screen crosshair: the pictures of the "crosshairs" folders and the crosshair drawn at
// the centre of the view after the weapon sprites.
//
// CollectCrosshairs builds the list once at start-up (name "None" has no texture); a name
// asked for later that is not in the list joins it without a texture and draws nothing. The
// image system's full flush deletes the textures (FreeCrosshairs). Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <map>
#include <string>

#include "kri/colour.h"

class ConsoleVariable;
struct Player;

extern ConsoleVariable crosshair_image;
extern ConsoleVariable crosshair_color;
extern ConsoleVariable crosshair_size;
extern ConsoleVariable crosshair_brightness;

// Crosshair name (a file stem) to GL texture, 0 for none.
extern std::map<std::string, GLuint> crosshair_textures;

void CollectCrosshairs();
// Deletes every crosshair texture; the list keeps only "None".
void FreeCrosshairs();

// The colour of crosshair_color & 7 at crosshair_brightness, opaque.
PackedColour CrosshairColour();
// The texture of the crosshair_image entry, adding a missing name without one.
GLuint CrosshairTexture();

// The screen crosshair of the player's view, in its own batch (full-screen 2D matrices).
void DrawCrosshair(const Player *player);
