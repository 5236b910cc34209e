// Light shaders and light images: how much light an object throws on a point, on another
// object and on a polygon of the world.
//
// Every dynamic light and glow (a map object whose definition has a DLIGHT sub-record) owns
// one LightShader (light_shader_interface.h), and the sector lighting (ColourmapShader,
// colourmap_shader.h) implements the same interface, so walls, planes, sprites, weapon
// sprites and models ask for their light in one way. Sprites and models sample: the shader
// adds a colour into a LightAccumulator that the caller zeroed. Walls and planes emit: the
// shader sends one render unit over the polygon, calling back into the surface code once per
// vertex for its position, colour, texture coordinate, normal and lighting point.
//
// The light kinds are made by their Create*Shader factories (the light walks call them on an
// object's first use and SetRadius before every use); the object owns its shader and
// destroys it through the virtual destructor. Light images are looked up once per thing
// definition and live until FreeLightImages. Main thread only.

#pragma once

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <string>

#include "kri/colour.h"
#include "morv/world/light_shader_interface.h"

class Image;
class MapObjectDefinition;
struct MapObject;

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
