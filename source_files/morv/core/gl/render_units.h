// Render units: the batched draw records through which every polygon reaches OpenGL.
//
// A caller opens a unit with its primitive, texture set-up, pass, blending bits and fog
// (BeginRenderUnit), writes the unit's vertices straight into the shared vertex array it is
// handed, and closes it (EndRenderUnit). Units collect in a batch; at its end, or when the
// arrays are full, they are optionally sorted so that units with the same pass, textures and
// blending follow each other, and drawn in immediate mode with every GL state change made
// through RenderState. Every run ends in RenderState::Reset, so between batches GL has
// blending, alpha test, culling, fog and both texture units off and depth writes on.
//
// Calling order: StartUnitBatch, any number of BeginRenderUnit/EndRenderUnit pairs, then
// FinishUnitBatch. The projection must be set before FinishUnitBatch and before any
// BeginRenderUnit that may flush. Never ask for more than 65535 vertices in one unit nor
// write more than asked for. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <unordered_map>

#include "kri/colour.h"

class ConsoleVariable;

constexpr int kMaximumLocalVertices = 65535;
constexpr int kMaximumLocalUnits = 1024;

enum BlendingBits : int
{
    kBlendingNone = 0,
    kBlendingMasked = 0x1,     // alpha test GL_GREATER 0
    kBlendingLess = 0x2,       // alpha test GL_GREATER first vertex alpha / 255 x 0.66
    kBlendingAlpha = 0x4,      // blend GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
    kBlendingAdd = 0x8,        // blend GL_SRC_ALPHA, GL_ONE
    kBlendingCullBack = 0x10,  // cull back faces
    kBlendingCullFront = 0x20,
    kBlendingNoZBuffer = 0x40,        // no depth writes
    kBlendingClampY = 0x80,           // texture unit 0 clamped in T
    kBlendingNoFog = 0x100,           // fog off
    kBlendingRepeatX = 0x200,         // texture unit 0 repeated in S
    kBlendingRepeatY = 0x400,         // texture unit 0 repeated in T
    kBlendingGEqual = 0x800,          // alpha test GL_GEQUAL 1 - first vertex alpha / 255
    kBlendingInvert = 0x1000,         // blend GL_ONE_MINUS_DST_COLOR, GL_ZERO
    kBlendingNegativeGamma = 0x2000,  // blend GL_ZERO, GL_SRC_COLOR: frame x colour
    kBlendingPositiveGamma = 0x4000,  // blend GL_DST_COLOR, GL_ONE: frame + frame x colour
};

// Texture environment value 1: the unit's texture gives no colour (GL_COMBINE with combine
// RGB GL_REPLACE of GL_PREVIOUS); alpha keeps the default combine.
constexpr int kTextureEnvironmentSkipRGB = 1;
constexpr int kTextureEnvironmentDisable = 0;  // no texture on that unit

struct UnitVertex
{
    PackedColour rgba;  // 0xRRGGBBAA
    float position[3];
    float texture_coordinates[2][2];  // per texture unit
    float normal[3];                  // for the light shaders; not sent to GL
};

struct RenderUnit
{
    GLenum shape;   // the glBegin primitive
    int env[2];     // per texture unit: 0 none, kTextureEnvironmentSkipRGB, else a GL mode
    GLuint tex[2];  // 0 where env is 0
    int pass;       // >= 0; later passes are drawn later when sorted, with a polygon offset
    int blending;   // BlendingBits
    int first;      // index of the first vertex in the vertex array
    int count;      // vertices written
    PackedColour fog_colour;  // kPackedColourNone: no fog
    float fog_density;        // exponential fog
};

// The wrap mode each texture was uploaded with, by GL name; the texture upload fills both,
// RenderState::DeleteTexture erases from both.
extern std::unordered_map<GLuint, GLint> texture_wrap_s_table;
extern std::unordered_map<GLuint, GLint> texture_wrap_t_table;

// Non-zero: the T clamp of kBlendingClampY (and clamped uploads) use GL_CLAMP, else
// GL_CLAMP_TO_EDGE.
extern ConsoleVariable renderer_dumb_clamp;

// This frame's counts for the frame-time overlay; StartFrame zeroes them.
struct FrameStatistics
{
    int draw_render_units;  // raised by RenderCurrentUnits
    int draw_walls;
    int draw_planes;
    int draw_things;
};
extern FrameStatistics frame_statistics;

// The colour of the distance-culling fog that cull_fog_color chooses (0: the sky's top).
PackedColour CullingFogColour();

void StartUnitBatch(bool sort);
// The first of max_vertices slots for the caller to fill. Flushes first when the arrays
// cannot take max_vertices more or 1024 units are pending. Fatal for max_vertices <= 0, a
// negative pass, or both cull bits.
UnitVertex *BeginRenderUnit(GLenum shape, int max_vertices, int env1, GLuint tex1, int env2,
                            GLuint tex2, int pass, int blending,
                            PackedColour fog_colour = kPackedColourNone, float fog_density = 0);
void EndRenderUnit(int actual_vertices);  // 0 drops the unit without a trace
void FinishUnitBatch();
void RenderCurrentUnits();      // nothing pending: no GL call at all
void RestoreCombineDefaults();  // combine GL_MODULATE of GL_TEXTURE on the active unit

// What is pending, for the tests.
int PendingRenderUnits();
int PendingRenderVertices();
const RenderUnit &GetPendingRenderUnit(int index);
const UnitVertex &GetPendingRenderVertex(int index);  // index into the whole vertex array
