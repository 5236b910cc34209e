// Light shaders and light images: how much light an object throws on a point, on another
// object and on a polygon of the world.
//
// Every dynamic light and glow (a map object whose definition has a DLIGHT sub-record) owns
// one LightShader, and the sector lighting (ColourmapShader, colourmap_shader.h) implements
// the same interface, so walls, planes, sprites, weapon sprites and models ask for their
// light in one way. Sprites and models sample: the shader adds a colour into a
// LightAccumulator that the caller zeroed. Walls and planes emit: the shader sends one render
// unit over the polygon, calling back into the surface code once per vertex for its position,
// colour, texture coordinate, normal and lighting point.
//
// The light kinds are made by their Create*Shader factories (the light iterators of the world
// call them on an object's first use and SetRadius before every use); the object owns its
// shader and destroys it through the virtual destructor. Light images are looked up once per
// thing definition and live until FreeLightImages. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <string>

#include "kri/colour.h"

class Image;
class MapObjectDefinition;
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

constexpr int kLightCurveSize = 32;

// One light graphic: its image and the falloff curve, the same for every graphic.
struct LightImage
{
    std::string name;
    Image *image;
    PackedColour curve[kLightCurveSize];
};

// The definition's cached image, else the cache entry of its DLIGHT GRAPHIC, else a new one
// (fatal "Missing dynamic light graphic: %s\n" when no graphic has the name).
LightImage *GetLightImage(const MapObjectDefinition *definition);
// Deletes every light image and empties the cache (the image system's full flush).
void FreeLightImages();

// The colour a light of colour light_colour and radius throws at distance: the curve
// interpolated in fixed point, 0x000000FF (black, nothing) at radius x 30.99 / 32 and beyond.
PackedColour LookUpLightCurve(const LightImage *light_image, float distance, float radius,
                              PackedColour light_colour);

// The three light kinds for an object with a DLIGHT. The wall glow takes its line from
// dynamic_light_.glow_wall (fatal assertion when there is none).
LightShader *CreatePointLightShader(MapObject *mo, float radius);
LightShader *CreateSectorGlowShader(MapObject *mo, float radius);
LightShader *CreateWallGlowShader(MapObject *mo, float radius);

// Whole-screen 2D matrices, clear colour 0, and a clear of the colour buffer.
void ClearScreenToBlack();
