// The weapon sprites: what the view player holds, drawn over the view in the view window on
// a virtual 320 x 200 frame widened by the view's widen factor, lit by the sector light and
// the dynamic lights at the player and fogged in software.
//
// The frame draws them after the world with the view-window 2D matrices, depth testing off.
// Main thread only.

#pragma once

struct Player;
struct State;
struct region_properties_t;

// Slot 0 with the zoom state while zoomed with one; else every slot with a state, in the
// order 3, 2, 1, 0 for a RENDER_INVERT weapon and 0, 1, 2, 3 otherwise.
void DrawPlayerSprites(Player *player);
// One weapon sprite: the slot's sprite and position, `which` the slot number (2 the
// crosshair slot), drawn in the state given.
void DrawPlayerSprite(int slot, int which, Player *player, region_properties_t *properties,
                      const State *state);

// The HUD script's hud.universal_y_adjust.
float UniversalYAdjust();

// The light of the fog at density mixed into a channel (clamped to 0..255 first).
int MixFogChannel(int value, int fog_channel, float density);
