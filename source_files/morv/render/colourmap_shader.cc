// The sector lighting: colourmap shaders and their light ramps.

#include "morv/render/colourmap_shader.h"

#include <algorithm>
#include <memory>

#include "ddf/colourmap.h"
#include "ddf/game.h"
#include "ddf/level.h"
#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/images/image_buffer.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_upload.h"
#include "morv/render/colourmaps.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

// Turns a sector's light level and colourmap into light on surfaces. GetColourmapShader finds or
// makes the shader of a colourmap, has UpdateRampTexture build its ramp, and stores light, fog and
// sector through SetLighting. EmitWorldUnits then lights vertices through the ramp texture, while
// SampleAtPoint and SampleForObject read ramp_colours_ directly. Regions with the same colourmap
// share one shader, so the stored light holds only until the next GetColourmapShader call for that
// colourmap.
ConsoleVariable default_lighting("default_lighting", "1", kConsoleVariableFlagArchive);
ConsoleVariable sector_brightness_correction("sector_brightness_correction", "5",
                                             kConsoleVariableFlagArchive, nullptr, 0, 10);

namespace
{
// The setting that leaves sector light as it is; with steps of 10, the range 0 to 10 shifts the
// light by -50 to +50.
constexpr int kNeutralBrightnessCorrection = 5;
constexpr int kBrightnessCorrectionStep = 10;
constexpr int kFlashExtraLightLimit = 250;  // above it the extra light is light amplification
constexpr int kRampPaletteIndex = 4;        // the colour a colourmap table's ramp follows
constexpr int kWallLightAdjustment = 16;
constexpr float kWeaponSampleDistance = 110;
constexpr PackedColour kWhite = 0xFFFFFFFF;

// The shader used where no colourmap applies; made on first use, kept for the run.
ColourmapShader *default_shader = nullptr;

int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

// The distance term of the DOOM ramp: large near the eye, so that close surfaces keep the
// light of their level.
int DistanceTerm(float distance)
{
    // Distances of 1 or less, including negative ones behind the eye, take the full 1280, which
    // also avoids a division by zero. Distance 100 gives 12, and anything beyond 1280 gives 0.
    return distance > 1 ? static_cast<int>(1280 / distance) : 1280;
}

// The ramp entry of the DOOM and DOOMISH models for a light row and a distance term.
int DoomRampEntry(int row, int distance_term)
{
    // A lower entry is brighter. The first term is the brightest entry a row can reach, the second
    // darkens with distance. Row 32 gives 4 at distance 50 (27 - 25 is below the limit of 4), 15
    // at distance 100 and 27 at distance 1600.
    return std::min(std::max(Clamp(36 - row, 0, 31), 59 - row - distance_term), 31);
}

PackedColour Grey(int value)
{
    return MakePackedColour(value, value, value);
}

// Distance along the view direction, as the ramp's columns measure it.
float ViewDistance(const float *point)
{
    return (point[0] - view_state.x_) * view_state.forward_[0] +
           (point[1] - view_state.y_) * view_state.forward_[1] +
           (point[2] - view_state.z_) * view_state.forward_[2];
}

ColourmapShader *ShaderOf(const Colourmap *colourmap)
{
    if (colourmap == nullptr)
    {
        if (default_shader == nullptr)
            default_shader = new ColourmapShader(nullptr);
        return default_shader;
    }
    // The shader is cached on the colourmap itself, hence the cast. FreeColourmapShaders deletes
    // it, as the colourmap does not own it.
    Colourmap *owner = const_cast<Colourmap *>(colourmap);
    if (owner->shader_ == nullptr)
        owner->shader_ = new ColourmapShader(colourmap);
    return owner->shader_;
}

bool IsSkyCeiling(const sector_t *sector)
{
    // Without the test of sky_flat_image, a sector with no ceiling image would match a missing sky
    // image and count as outdoors.
    return sector != nullptr && sky_flat_image != nullptr && sector->ceil.image == sky_flat_image;
}
}  // namespace

ColourmapShader::ColourmapShader(const Colourmap *colourmap) : colourmap_(colourmap) {}

ColourmapShader::~ColourmapShader()
{
    DeleteRampTexture();
}

void ColourmapShader::ComputeRampColours()
{
    if (colourmap_ == nullptr)
    {
        // Runs from 255 at entry 0 down to 1 at entry 31 (255 - 248 - 6).
        for (int j = 0; j < kLightRampSize; j++)
            ramp_colours_[j] = Grey(255 - 8 * j - j / 5);
        return;
    }
    Colourmap *colourmap = const_cast<Colourmap *>(colourmap_);
    if (colourmap->length_ < 1)
    {
        if (colourmap->gl_color_ == kPackedColourNone)
            TransformColourmap(colourmap);
        // A colourmap with neither a table nor a GL colour (warned about by the transform)
        // lights as white rather than as the no-colour value.
        const PackedColour colour =
            colourmap->gl_color_ == kPackedColourNone ? kWhite : colourmap->gl_color_;
        // Fades the single colour evenly to black at entry 31. Multiplying before dividing keeps
        // the precision: a red of 200 gives 200 * 21 / 31 = 135 at entry 10.
        for (int j = 0; j < kLightRampSize; j++)
            ramp_colours_[j] = MakePackedColour(GetPackedRed(colour) * (31 - j) / 31,
                                                GetPackedGreen(colour) * (31 - j) / 31,
                                                GetPackedBlue(colour) * (31 - j) / 31);
        return;
    }
    // The table has to be loaded before cache_ is read below.
    LoadColourmapTable(colourmap);
    for (int j = 0; j < kLightRampSize; j++)
    {
        // Spreads the table's levels over the 32 entries: with 16 levels, entries 0 and 1 both
        // read level 0 and entry 31 reads level 15. The result stays below length_.
        const int level = j * colourmap->length_ / kLightRampSize;
        const uint8_t *colour =
            global_palette.palettes[0][colourmap->cache_[level * 256 + kRampPaletteIndex]];
        ramp_colours_[j] = MakePackedColour(colour[0], colour[1], colour[2]);
    }
}

// Does nothing while the texture matches the model. A build also fills ramp_colours_, so this must
// have run once before the samplers give a real colour; those colours survive DeleteRampTexture.
void ColourmapShader::UpdateRampTexture(int lighting_model)
{
    if (ramp_texture_ != 0 && ramp_lighting_model_ != lighting_model)
        DeleteRampTexture();
    if (ramp_texture_ != 0)
        return;
    ComputeRampColours();
    ImageBuffer ramp(kLightRampTextureWidth, kLightRampTextureHeight, 4);
    for (int row = 0; row < kLightRampTextureHeight; row++)
    {
        for (int column = 0; column < kLightRampTextureWidth; column++)
        {
            const float distance = column * kLightRampDistance / 255.0f;
            // FLAT ignores the column: row 63 gives entry 0, row 32 gives 21, and rows 16 and
            // below give 31. This must agree with RampIndex, or sampled objects and textured
            // surfaces would be lit differently.
            const int entry = lighting_model == kGameLightingFlat
                                  ? Clamp(42 - (2 * row) / 3, 0, 31)
                                  : DoomRampEntry(row, DistanceTerm(distance));
            // The default shader's texels step by a plain 8, so entry 31 is grey 7 here, while the
            // samplers read 1 from ramp_colours_.
            const PackedColour colour =
                colourmap_ != nullptr ? ramp_colours_[entry] : Grey(255 - 8 * entry);
            uint8_t *texel = ramp.PixelAt(column, row);
            texel[0] = GetPackedRed(colour);
            texel[1] = GetPackedGreen(colour);
            texel[2] = GetPackedBlue(colour);
            texel[3] = GetPackedAlpha(colour);
        }
    }
    // Clamping makes surfaces beyond the last column keep its light, and points behind the eye
    // keep the first column's, instead of wrapping round.
    ramp_texture_ = UploadImageAsTexture(&ramp, kTextureSmooth | kTextureClamp,
                                         kLightRampTextureWidth * kLightRampTextureHeight);
    ramp_lighting_model_ = lighting_model;
}

void ColourmapShader::DeleteRampTexture()
{
    if (ramp_texture_ == 0)
        return;
    render_state->DeleteTexture(&ramp_texture_);
    // Zero is what makes the next UpdateRampTexture build the ramp again.
    ramp_texture_ = 0;
}

void ColourmapShader::SetLighting(int light_level, PackedColour fog_colour, float fog_density,
                                  const sector_t *sector)
{
    light_level_ = light_level;
    fog_colour_ = fog_colour;
    fog_density_ = fog_density;
    sector_ = sector;
}

int ColourmapShader::RampIndex(int light, float distance) const
{
    // The same ramp as the texture, computed for one point: light / 6 is the texture's 2 * row / 3
    // with row = light / 4. Light 128 gives entry 21 at any distance.
    if (CurrentLightingModel() == kGameLightingFlat)
        return Clamp(42 - light / 6, 0, 31);
    return DoomRampEntry(light / 4, DistanceTerm(distance));
}

// Adds to the accumulator without clearing it, so the light of several shaders can be summed.
void ColourmapShader::SampleAtPoint(LightAccumulator *accumulator, float x, float y, float z)
{
    const float point[3] = {x, y, z};
    const PackedColour colour = ramp_colours_[RampIndex(light_level_, ViewDistance(point))];
    accumulator->modulate_red += GetPackedRed(colour);
    accumulator->modulate_green += GetPackedGreen(colour);
    accumulator->modulate_blue += GetPackedBlue(colour);
}

void ColourmapShader::SampleForObject(LightAccumulator *accumulator, float, float, float,
                                      const MapObject *target, bool is_weapon)
{
    float x = target->x, y = target->y;
    // A weapon sprite is sampled 110 units ahead of its holder. At the eye itself the distance
    // term would be 1280, and the DOOM ramp would give the brightest entry of the row.
    if (is_weapon)
    {
        x += kWeaponSampleDistance * view_state.cosine_;
        y += kWeaponSampleDistance * view_state.sine_;
    }
    SampleAtPoint(accumulator, x, y, target->z + target->height * 0.5f);
}

void ColourmapShader::EmitWorldUnits(GLenum shape, int vertex_count, GLuint texture, float alpha,
                                     int *pass, int blending, bool, void *data,
                                     ShaderVertexCallback callback)
{
    PackedColour fog_colour = fog_colour_;
    float fog_density = fog_density_;
    // The region's own fog colour wins. Otherwise colour and density are both taken from the
    // level, chosen by whether the sector's ceiling is sky; with no sector the indoor pair
    // applies.
    if (fog_colour == kPackedColourNone && current_map != nullptr)
    {
        const bool outdoor = IsSkyCeiling(sector_);
        fog_colour = outdoor ? current_map->outdoor_fog_colour_ : current_map->indoor_fog_colour_;
        fog_density =
            outdoor ? current_map->outdoor_fog_density_ : current_map->indoor_fog_density_;
    }
    UnitVertex *vertices = BeginRenderUnit(shape, vertex_count, GL_MODULATE, texture, GL_MODULATE,
                                           ramp_texture_, *pass, blending, fog_colour, fog_density);
    // The half puts the coordinate at the centre of the row, so smoothing does not blend in the
    // neighbouring light level: light 128 is row 32, at 32.5 / 64.
    const float ramp_t = (light_level_ / 4 + 0.5f) / kLightRampTextureHeight;
    const PackedColour alpha_byte = static_cast<PackedColour>(static_cast<int>(alpha * 255)) & 0xFF;
    for (int index = 0; index < vertex_count; index++)
    {
        UnitVertex *vertex = vertices + index;
        float lit_position[3];
        // Set before the callback, which gets a pointer to it and can fill in the colour or change
        // the alpha.
        vertex->rgba = alpha_byte;
        // The callback has to write lit_position for every vertex, since the ramp coordinate is
        // computed from it next.
        callback(data, index, vertex->position, &vertex->rgba, vertex->texture_coordinates[0],
                 vertex->normal, lit_position);
        vertex->texture_coordinates[1][0] = ViewDistance(lit_position) / kLightRampDistance;
        vertex->texture_coordinates[1][1] = ramp_t;
    }
    EndRenderUnit(vertex_count);
    (*pass)++;
}

void ColourmapShader::SetRadius(float) {}

// Read anew on each call, so a changed default_lighting takes effect at the next
// GetColourmapShader, which rebuilds the ramp.
int CurrentLightingModel()
{
    int model = kGameLightingNotGiven;
    if (current_map != nullptr && current_map->episode_ != nullptr)
        model = current_map->episode_->lighting_;
    return model == kGameLightingNotGiven ? default_lighting.value_ : model;
}

ColourmapShader *GetColourmapShader(const region_properties_t *properties, int light_adjustment,
                                    const sector_t *sector)
{
    const Colourmap *colourmap = properties->colourmap;
    ColourmapShader *shader = ShaderOf(colourmap);
    shader->UpdateRampTexture(CurrentLightingModel());

    // With region light 160, adjustment -16 and a correction setting of 7, this gives 160 - 16 +
    // 20 = 164.
    int light = light_adjustment + properties->lightlevel_i +
                (sector_brightness_correction.value_ - kNeutralBrightnessCorrection) *
                    kBrightnessCorrectionStep;
    const bool is_flash_colourmap =
        colourmap != nullptr && (colourmap->special_ & kColourSpecialNoFlash) != 0;
    if (!is_flash_colourmap || view_state.view_extra_light_ > kFlashExtraLightLimit)
        light += view_state.view_extra_light_;
    // The sum can leave the range on either side; the clamp keeps light / 4 within the ramp's 64
    // rows.
    shader->SetLighting(Clamp(light, 0, 255), properties->fog_color, properties->fog_density,
                        sector);
    return shader;
}

int WallLightAdjustment(float x1, float y1, float x2, float y2, int light_level)
{
    const bool doom_model = (current_map != nullptr && current_map->episode_ != nullptr &&
                             current_map->episode_->lighting_ == kGameLightingDoom) ||
                            default_lighting.value_ == kGameLightingDoom;
    // A light of zero or less gets no adjustment, so that a north-south wall is not brightened in
    // a fully dark region.
    if (!doom_model || light_level <= 0)
        return 0;
    // Tested first, so a wall whose two ends coincide counts as east-west.
    if (AlmostEquals(y1, y2))
        return -kWallLightAdjustment;
    if (AlmostEquals(x1, x2))
        return kWallLightAdjustment;
    return 0;
}

// Call this while the colourmaps and render_state still exist, as each destructor deletes a
// texture. Shader pointers obtained earlier are invalid afterwards; clearing the stored ones lets
// ShaderOf make new shaders.
void FreeColourmapShaders()
{
    delete default_shader;
    default_shader = nullptr;
    for (Colourmap *colourmap : colourmaps)
    {
        delete colourmap->shader_;
        colourmap->shader_ = nullptr;
    }
}

// The shader objects stay, so pointers to them remain valid, and each ramp is rebuilt when
// GetColourmapShader next asks for it.
void DeleteColourmapTextures()
{
    if (default_shader != nullptr)
        default_shader->DeleteRampTexture();
    for (const Colourmap *colourmap : colourmaps)
    {
        if (colourmap->shader_ != nullptr)
            colourmap->shader_->DeleteRampTexture();
    }
}
