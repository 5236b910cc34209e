// The interface of light shaders: how much light an object throws on a point, on another
// object and on a polygon of the world.
//
// Every map object with a dynamic light or glow owns one LightShader, made by the renderer's
// light walks on first use and destroyed through the virtual destructor by the world when
// the object goes or its light changes; the shader kinds themselves are the renderer's
// (render/light_shader.h). Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>

#include "kri/colour.h"

struct MapObject;

// Light added by shaders: lights of TYPE ADD add to the additive triple, every other kind to
// the modulate triple.
struct LightAccumulator
{
    int32_t modulate_red;
    int32_t modulate_green;
    int32_t modulate_blue;
    int32_t add_red;
    int32_t add_green;
    int32_t add_blue;
};

// Called by EmitWorldUnits once per vertex: fills position[3], texture_coordinates[2] (unit
// 0) and normal[3], writes red, green and blue of *colour keeping its alpha byte, and writes
// lit_position[3], the point at which the light is evaluated (usually the position).
using ShaderVertexCallback = void (*)(void *data, int vertex_index, float *position,
                                      PackedColour *colour, float *texture_coordinates,
                                      float *normal, float *lit_position);

class LightShader
{
public:
    virtual ~LightShader() = default;

    // Adds the light that reaches the point.
    virtual void SampleAtPoint(LightAccumulator *accumulator, float x, float y, float z) = 0;
    // Adds the light that reaches the target as seen along the normal of the face being lit;
    // is_weapon when sampling for the view player's weapon sprite or model.
    virtual void SampleForObject(LightAccumulator *accumulator, float nx, float ny, float nz,
                                 const MapObject *target, bool is_weapon) = 0;
    // One render unit of the GL shape over a polygon of vertex_count vertices. texture and
    // alpha (0..1) are the surface's, blending its BlendingBits, masked true for a see-through
    // texture. *pass goes up by one when a unit was emitted.
    virtual void EmitWorldUnits(GLenum shape, int vertex_count, GLuint texture, float alpha,
                                int *pass, int blending, bool masked, void *data,
                                ShaderVertexCallback callback) = 0;
    virtual void SetRadius(float radius) = 0;
};
