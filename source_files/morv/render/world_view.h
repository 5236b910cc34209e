// The entry of the 3D renderer: setting up the view from a camera and drawing one frame of
// the level from it, with the camera player's view effects.
//
// The HUD's world-view primitive calls RenderWorldView with a screen rectangle and a camera;
// it fills the global ViewState (core/view_state.h) and runs RenderFrame, whose steps run in a
// fixed order: the walk, the drawing of the visible subsectors and the 2D overlays rely on
// it. The view effects (power colourmaps, light multipliers, flash overlays) and the fuzz
// offsets of partly invisible things live here too. Main thread only.

#pragma once

#include "kri/bam_angle.h"

class Image;
struct MapObject;
struct Player;
struct sector_t;

// The view set-up (steps 1 to 11 of RenderWorldView) without drawing, for the tests and for
// RenderWorldView itself.
void SetupViewState(int x, int y, int width, int height, MapObject *camera, bool full_height,
                    float widen);
// The view set-up, RenderFrame, and one more frame drawn.
void RenderWorldView(int x, int y, int width, int height, MapObject *camera, bool full_height,
                     float widen);
void RenderFrame();
void ResetRenderFrameCount();
// The level set-up's reset of the renderer, at the start of freeing a level.
void ResetRendererForLevel();

// True while nothing between two tics may be drawn: the console open, the game paused, a
// menu or an RTS menu active (the eye's rule).
bool IsViewInterpolationHeld();
// The plane rule: also time stop and a tic skipped by erraticism.
bool IsPlaneInterpolationHeld();

// The sector's interpolated heights i_f_h and i_c_h for this frame.
void UpdateSectorInterpolation(sector_t *sector);

// The frame's view effects of the camera player (null: none but debug_fullbright).
void SetupPlayerViewEffects(const Player *player);
void DrawInvulnerabilityOverlay(const Player *player);
void DrawPaletteFlashOverlay(const Player *player);

// Looks the image "FUZZ_MAP" up on first use (fatal "Cannot find essential image: FUZZ_MAP\n"
// when it is missing) and sets the fuzz scroll of this frame.
void PrepareFuzzMap();
// The image "FUZZ_MAP" (null before the first PrepareFuzzMap).
Image *FuzzMapImage();
// Adds the fuzz offset of the object to a texture coordinate pair.
void AddFuzzTextureOffset(float *uv, const MapObject *object);
// The fuzz scroll of this frame (for the tests).
float FuzzScroll();
