// One camera-facing quad lit by light accumulators, as things and weapon sprites draw it.
//
// The quad's base pass modulates its texture by the light below 256 (with the fog); while a
// vertex's light still exceeds what one pass shows, further additive passes add 256 more at a
// time, and a last additive pass adds the lights of TYPE ADD over the texture's alpha. The
// number of passes follows detail_level (4 from 1 up, else 3). Each pass is one render unit
// of the current batch. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include "kri/colour.h"
#include "morv/core/gl/render_units.h"
#include "morv/render/light_shader.h"

struct LitQuad
{
    // Positions, unit 0 texture coordinates and normals (bottom-left, top-left, top-right,
    // bottom-right); a fuzzy quad's vertex colours and unit 1 coordinates too.
    UnitVertex vertices[4] = {};
    LightAccumulator light[4] = {};  // the light at each vertex
    GLuint texture = 0;
    GLuint fuzz_texture = 0;  // unit 1 of a fuzzy quad
    int blending = 0;
    int alpha = 255;  // 0..255
    PackedColour fog_colour = kPackedColourNone;
    float fog_density = 0;
};

// The light passes; the accumulators are used up.
void EmitLitQuad(LitQuad *quad);
// One pass: the texture modulated by the vertex colours and by the fuzz texture on unit 1.
void EmitFuzzyQuad(const LitQuad *quad);

// The pass count of the current detail_level.
int LightPassCount();
