// The sector lighting: the light shader through which sector light levels and colourmaps
// light every wall, plane, sprite, weapon sprite and model.
//
// One ColourmapShader exists per colourmap, plus one default shader where no colourmap
// applies; all are made on first use and live for the run. Each keeps a 256 x 64 light ramp
// texture: row i stands for light level 4i, column j for distance j x 1600 / 255, and the
// texel is the colour that light level has at that distance under the current lighting model
// (the DOOM and DOOMISH models darken with distance, FLAT does not). Surfaces are drawn with
// the ramp on texture unit 1, so the light costs one texture lookup a pixel.
//
// Callers take the shader of a surface's region properties with GetColourmapShader just
// before lighting it: that sets the shader's per-use light level, fog and sector. The ramp is
// rebuilt when the lighting model changes and after DeleteColourmapTextures (the image
// system's texture flush). Main thread only.

#pragma once

#include "morv/render/light_shader.h"

class Colourmap;
class ConsoleVariable;
struct region_properties_t;
struct sector_t;

constexpr int kLightRampSize = 32;           // ramp colours
constexpr int kLightRampTextureWidth = 256;  // distance columns
constexpr int kLightRampTextureHeight = 64;  // light-level rows
constexpr float kLightRampDistance = 1600;   // the distance of the last column

class ColourmapShader : public LightShader
{
public:
    // colourmap null: the default shader (grey ramp).
    explicit ColourmapShader(const Colourmap *colourmap);
    ~ColourmapShader() override;  // deletes the ramp texture

    void SampleAtPoint(LightAccumulator *accumulator, float x, float y, float z) override;
    void SampleForObject(LightAccumulator *accumulator, float nx, float ny, float nz,
                         const MapObject *target, bool is_weapon) override;
    void EmitWorldUnits(GLenum shape, int vertex_count, GLuint texture, float alpha, int *pass,
                        int blending, bool masked, void *data,
                        ShaderVertexCallback callback) override;
    void SetRadius(float radius) override;  // nothing: sector light has no radius

    // Builds the ramp texture for the lighting model unless it is built for it already.
    void UpdateRampTexture(int lighting_model);
    // Deletes the ramp texture through the render-state cache and marks it unbuilt.
    void DeleteRampTexture();
    // The per-use fields that GetColourmapShader sets.
    void SetLighting(int light_level, PackedColour fog_colour, float fog_density,
                     const sector_t *sector);

    const Colourmap *colourmap() const { return colourmap_; }
    int light_level() const { return light_level_; }
    GLuint ramp_texture() const { return ramp_texture_; }
    int ramp_lighting_model() const { return ramp_lighting_model_; }
    PackedColour ramp_colour(int index) const { return ramp_colours_[index]; }
    PackedColour fog_colour() const { return fog_colour_; }
    float fog_density() const { return fog_density_; }

private:
    void ComputeRampColours();
    // The ramp entry at light level light (0..255) and distance along the view.
    int RampIndex(int light, float distance) const;

    const Colourmap *colourmap_;
    int light_level_ = 255;
    GLuint ramp_texture_ = 0;  // 0: not built
    int ramp_lighting_model_ = -1;
    PackedColour ramp_colours_[kLightRampSize] = {};
    PackedColour fog_colour_ = kPackedColourNone;
    float fog_density_ = 0;
    const sector_t *sector_ = nullptr;
};

extern ConsoleVariable default_lighting;              // the model when the game gives none
extern ConsoleVariable sector_brightness_correction;  // adds (value - 5) x 10 to sector light

// The current level's game LIGHTING, or default_lighting when the game gives none (or there
// is no level). One of kGameLightingDoom, kGameLightingDoomish, kGameLightingFlat.
int CurrentLightingModel();

// The shader of the region's colourmap (or the default shader), its ramp up to date, with
// light level = adjustment + region light + (sector_brightness_correction - 5) x 10 plus the
// view's extra light (not for a FLASH colourmap while the extra light is 250 or less),
// clamped to 0..255, and the region's fog and the sector stored.
ColourmapShader *GetColourmapShader(const region_properties_t *properties, int light_adjustment,
                                    const sector_t *sector);

// The light adjustment of a wall from (x1, y1) to (x2, y2) in a region of the given light
// level: under the DOOM model (the game's LIGHTING, or default_lighting 0) and a positive
// light, a wall running east-west (equal y) -16, one running north-south (equal x) +16;
// otherwise 0.
int WallLightAdjustment(float x1, float y1, float x2, float y2, int light_level);

// Deletes the ramp textures of the default shader and of every colourmap's shader.
void DeleteColourmapTextures();
// Deletes the shader of every colourmap of the container and the default one (with their
// textures): for whoever empties the colourmap container, which owns no shader itself.
void FreeColourmapShaders();
