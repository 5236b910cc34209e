// The weapon sprites of the view player.

#include "morv/render/weapon_sprites.h"

#include <cmath>

#include "ddf/benefits_and_conditions.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/crosshairs.h"
#include "morv/render/light_walks.h"
#include "morv/render/lit_quad.h"
#include "morv/render/surface_lighting.h"
#include "morv/render/walls.h"
#include "morv/render/world_view.h"
#include "morv/rules/hud_script_seams.h"
#include "morv/rules/player.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"

namespace
{
// Draws the view player's weapon, flash and crosshair style sprites as flat quads laid out on a
// virtual screen 200 units high and 320 wide, the width stretched by the view's widen factor.
// DrawPlayerSprites picks the states and their order, and DrawPlayerSprite turns one state into an
// image, an alpha and a window rectangle. The quad then goes out either as fuzz or lit by
// WeaponSpriteLight, which gathers sector light, fog and dynamic lights into a single value. View
// position, zoom, window and colourmap come from the shared view_state, so that must be set up for
// this player first.
constexpr float kVirtualWidth = 320;
constexpr float kVirtualHeight = 200;
constexpr float kSectorSampleDistance = 120;  // the sector light is taken ahead of the player
constexpr float kLightSampleDistance = 24;    // the dynamic lights around this point
// Half the side of the search box in x and y; its vertical extent is the player's own height.
constexpr float kLightReach = 96;
constexpr float kTranslucentPowerAlpha = 0.3f;

// Null when no valid slot is ready; the slot's info is returned unchecked, so callers test the
// result.
const WeaponDefinition *ReadyWeapon(const Player *player)
{
    const int slot = player->ready_weapon_;
    if (slot < 0 || slot >= kMaximumWeapons)
        return nullptr;
    return player->weapons_[slot].info;
}

// Being zoomed is not enough: a weapon without a zoom state keeps its normal sprites.
bool IsZoomedWithZoomState(const Player *player)
{
    const WeaponDefinition *weapon = ReadyWeapon(player);
    return view_state.zoomed_ && weapon != nullptr && weapon->zoom_state_ > 0;
}

struct WeaponLight
{
    LightAccumulator *light;
    float x, y, z;
};

// Serves both the dynamic light and the glow walks, adding each object's light to the shared
// accumulator; objects without a light shader contribute nothing.
void AddWeaponLight(MapObject *mo, void *data)
{
    WeaponLight *point = static_cast<WeaponLight *>(data);
    if (mo->dynamic_light_.shader != nullptr)
        mo->dynamic_light_.shader->SampleAtPoint(point->light, point->x, point->y, point->z);
}

// The one light of all four vertices: the sector light ahead of the player, mixed into the
// fog, then the dynamic lights and glows around it.
LightAccumulator WeaponSpriteLight(const Player *player, region_properties_t *properties,
                                   const State *state, PackedColour fog_colour, float fog_density)
{
    const MapObject *mo = player->map_object_;
    sector_t *sector = mo->subsector_ != nullptr ? mo->subsector_->sector : nullptr;
    const float cosine = view_state.cosine_, sine = view_state.sine_;
    const float shot_z = mo->z + (mo->info_ != nullptr ? mo->info_->shot_height_ : 0) * mo->height;
    // A player forced to full brightness overrides the brightness of the state.
    const int adjustment =
        (mo->info_ != nullptr && mo->info_->force_fullbright_) ? 255 : state->bright;
    LightAccumulator light = {};
    ColourmapShader *shader = GetColourmapShader(properties, adjustment, sector);
    shader->SampleAtPoint(&light, mo->x + kSectorSampleDistance * cosine,
                          mo->y + kSectorSampleDistance * sine, shot_z);
    // Fog is mixed in before the dynamic lights are added, so this step fades only the sector
    // light.
    if (fog_colour != kPackedColourNone)
    {
        // Red, green and blue repeat in both halves, which is what lets i % 3 pick the matching
        // fog channel.
        int32_t *channels[6] = {&light.modulate_red, &light.modulate_green, &light.modulate_blue,
                                &light.add_red,      &light.add_green,      &light.add_blue};
        const int fog[3] = {GetPackedRed(fog_colour), GetPackedGreen(fog_colour),
                            GetPackedBlue(fog_colour)};
        for (int i = 0; i < 6; i++)
            *channels[i] = MixFogChannel(*channels[i], fog[i % 3], fog_density);
    }
    if (DynamicLightPassesWanted())
    {
        const float px = mo->x + kLightSampleDistance * cosine;
        const float py = mo->y + kLightSampleDistance * sine;
        WeaponLight point = {&light, px, py, shot_z};
        ForEachDynamicLightInBox(px - kLightReach, py - kLightReach, mo->z, px + kLightReach,
                                 py + kLightReach, mo->z + mo->height, AddWeaponLight, &point);
        if (sector != nullptr)
            ForEachSectorGlow(sector, px - kLightReach, py - kLightReach, mo->z,
                              px + kLightReach, py + kLightReach, mo->z + mo->height,
                              AddWeaponLight, &point);
    }
    return light;
}
}  // namespace

float UniversalYAdjust()
{
    return static_cast<float>(ReadHudScriptNumber("hud", "universal_y_adjust"));
}

// Blends a light channel towards the fog by a weight k from 0 to 255, reached in full at a density
// of about 0.0133. With value 200, fog 100 and density 0.008, k is 153 and the result is (200 *
// 102 + 100 * 153) / 255 = 140. The value is clamped first, so accumulated light above 255 is cut
// before mixing.
int MixFogChannel(int value, int fog_channel, float density)
{
    value = value < 0 ? 0 : value > 255 ? 255 : value;
    int k = static_cast<int>(std::lround(255 * density * 75));
    if (k > 255)
        k = 255;
    if (k < 0)
        k = 0;
    return (value * (255 - k) + fog_channel * k) / 255;
}

// The slot selects the psprite entry that gives position and visibility, while which selects the
// special rules for weapon and crosshair. The state is passed separately so that a zoom state can
// stand in for the slot's own.
void DrawPlayerSprite(int slot, int which, Player *player, region_properties_t *properties,
                      const State *state)
{
    if ((state->flags & kStateFlagModel) || state->sprite == 0)
        return;
    bool flip = false;
    Image *image = nullptr;
    if (const SpriteFrameRecord *frame = LookupSpriteFrame(state->sprite, state->frame))
    {
        image = frame->images_[0];
        flip = frame->flip_[0];
    }
    // Covers both a missing frame and a frame without an image; the flip is cleared because it
    // belonged to the frame.
    if (image == nullptr)
    {
        image = GetDummySpriteImage();
        flip = false;
        if (image == nullptr)
            return;
    }
    // The crosshair keeps its own colours whatever colourmap the view has.
    const GLuint texture = GetImageTexture(
        image, false, which == kPlayerSpriteCrosshair ? nullptr : view_state.view_colourmap_);

    const MapObject *mo = player->map_object_;
    const WeaponDefinition *weapon = ReadyWeapon(player);
    const float unscaled_h = image->height_ * image->scale_y_;
    float w = image->width_ * image->scale_x_;
    float h = unscaled_h;
    bool fuzzy = (mo->flags & kMapObjectFlagFuzzy) != 0;
    float a = mo->visibility;
    // The translucent power replaces fuzz with plain see-through drawing at 0.3 of the visibility.
    if (fuzzy && player->powers_[kPowerTypeTranslucent] != 0)
    {
        fuzzy = false;
        a *= kTranslucentPowerAlpha;
    }
    if (which == kPlayerSpriteCrosshair)
    {
        // Scales to a width of crosshair_size virtual units, keeping the aspect. A 16 by 8 image
        // at size 32 has ratio 2 and becomes 32 by 16; y below then drops by (16 - 8) / 2 = 4, so
        // its centre stays put.
        if (weapon == nullptr || !weapon->ignore_crosshair_scaling_)
        {
            const float ratio = crosshair_size.float_value_ / w;
            w *= ratio;
            h *= ratio;
        }
        fuzzy = false;
        a = 1;
    }
    if (which == kPlayerSpriteWeapon && IsZoomedWithZoomState(player))
    {
        fuzzy = false;
        a = 1;
    }
    const pspdef_t &psp = player->psprites_[slot];
    // Applied after the overrides above, so even a crosshair or zoomed weapon fades with its
    // psprite.
    a *= psp.visibility;
    if (a <= 0)
        return;

    float sx = psp.sx, sy = psp.sy;
    // Blends the last two tic positions: moving from 0 to 8 at a fraction of 0.25 gives 2.
    if (!IsViewInterpolationHeld())
    {
        sx = psp.old_sx + (psp.sx - psp.old_sx) * fractional_tic;
        sy = psp.old_sy + (psp.sy - psp.old_sy) * fractional_tic;
    }
    const float widen = view_state.widen_;
    // Centres the sprite in the widened screen. With widen 1.5, an 80 wide sprite and no offsets,
    // x is (480 - 80) / 2 = 200, which in a 960 pixel window spans 400 to 560 from its left edge.
    const float x = (kVirtualWidth * widen - w) * 0.5f + sx - image->offset_x_ * image->scale_x_;
    // The psprite's sy grows downwards while y grows upwards, hence the subtraction.
    float y = (image->offset_y_ * image->scale_y_ - sy) - (h - unscaled_h) * 0.5f;
    if ((state->flags & kStateFlagWeapon) && weapon != nullptr)
        y += UniversalYAdjust() + weapon->y_adjust_;

    const ViewWindow &window = view_state.view_window_;
    const float left = window.x + x * window.width / (kVirtualWidth * widen);
    const float right = window.x + (x + w) * window.width / (kVirtualWidth * widen);
    const float ya = window.y + y * window.height / kVirtualHeight - 1;
    const float yb = window.y + (y + h) * window.height / kVirtualHeight - 1;
    // The small inset keeps sampling off the outermost texture edge; swapping the two values
    // mirrors the sprite.
    const float s_left = flip ? 0.998f : 0.002f;
    const float s_right = flip ? 0.002f : 0.998f;
    const float corners[4][4] = {
        {left, ya, s_left, 0}, {left, yb, s_left, 1}, {right, yb, s_right, 1}, {right, ya, s_right, 0}};

    LitQuad quad;
    for (int i = 0; i < 4; i++)
    {
        UnitVertex &vertex = quad.vertices[i];
        vertex.position[0] = corners[i][0];
        vertex.position[1] = corners[i][1];
        vertex.texture_coordinates[0][0] = corners[i][2];
        vertex.texture_coordinates[0][1] = corners[i][3];
        vertex.normal[2] = 1;
    }
    quad.texture = texture;
    // Very faint sprites and images with complex opacity take the masked mode and blend even at
    // full alpha. Other images blend below 0.99 and are drawn without blending above it.
    if (a < 0.11f || image->opacity_ == kOpacityComplex)
        quad.blending = kBlendingMasked | kBlendingAlpha;
    else if (a < 0.99f)
        quad.blending = kBlendingLess | kBlendingAlpha;
    else
        quad.blending = kBlendingLess;

    // Clips sprites that reach past the view window; the test stays on until the batch is finished
    // so that anything drawn then is clipped too.
    render_state->Enable(GL_SCISSOR_TEST);
    render_state->Scissor(window.x, window.y, window.width, window.height);
    StartUnitBatch(false);
    if (fuzzy)
    {
        // A fuzzy weapon is drawn at full alpha: the fuzz texture makes it see-through.
        quad.blending = kBlendingMasked | kBlendingAlpha;
        quad.alpha = 255;
        for (UnitVertex &vertex : quad.vertices)
        {
            vertex.rgba = MakePackedColour(0, 0, 0, 255);
            // The fuzz coordinates follow the screen position, not the sprite image, so the
            // pattern's scale does not depend on the sprite's size.
            vertex.texture_coordinates[1][0] = vertex.position[0] / screenwidth;
            vertex.texture_coordinates[1][1] = vertex.position[1] / screenheight;
            AddFuzzTextureOffset(vertex.texture_coordinates[1], mo);
        }
        quad.fuzz_texture = GetImageTexture(FuzzMapImage());
        EmitFuzzyQuad(&quad);
    }
    else
    {
        sector_t *sector = mo->subsector_ != nullptr ? mo->subsector_->sector : nullptr;
        // Must come before WeaponSpriteLight, which receives the fog by value.
        if (sector != nullptr)
            GetSectorFog(sector, &quad.fog_colour, &quad.fog_density);
        const LightAccumulator light =
            WeaponSpriteLight(player, properties, state, quad.fog_colour, quad.fog_density);
        for (LightAccumulator &corner : quad.light)
            corner = light;
        // Truncates, so an alpha of 0.5 becomes 127.
        quad.alpha = static_cast<int>(a * 255);
        EmitLitQuad(&quad);
    }
    FinishUnitBatch();
    render_state->Disable(GL_SCISSOR_TEST);
}

// Draws the zoom state alone when there is one, otherwise each slot that has a state.
void DrawPlayerSprites(Player *player)
{
    const WeaponDefinition *weapon = ReadyWeapon(player);
    region_properties_t *properties = view_state.properties_;
    if (IsZoomedWithZoomState(player))
    {
        // Only the state is replaced; offsets and visibility still come from the weapon slot. The
        // return leaves out all other slots, the crosshair included.
        DrawPlayerSprite(kPlayerSpriteWeapon, kPlayerSpriteWeapon, player, properties,
                         &ddf_states[weapon->zoom_state_]);
        return;
    }
    const bool invert = weapon != nullptr && weapon->render_invert_;
    for (int i = 0; i < kTotalPlayerSprites; i++)
    {
        // Inverting walks the slots from last to first, so with three slots the order would be 2,
        // 1, 0 and slot 0 is drawn last.
        const int slot = invert ? kTotalPlayerSprites - 1 - i : i;
        const State *state = player->psprites_[slot].state;
        if (state != nullptr)
            DrawPlayerSprite(slot, slot, player, properties, state);
    }
}
