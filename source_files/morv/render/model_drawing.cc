/*
 * Draws MD2, MD3 and MDL models from one shared geometry description, either in the 3D view with
 * two blended frames, light and fog, or flat on the screen from a single frame. For the view,
 * DrawModelInView settles alpha, texture, blending and transform in a ModelPassState, GatherLight
 * fills its light per normal, and DrawPass then sends the geometry once per pass through
 * WalkPrimitives and SendPoint. The light values are used up from pass to pass, so the order of
 * the passes matters. Both entry points reset the render state when they finish drawing.
 */
#include "morv/render/mirrors.h"
#include "morv/render/model_drawing.h"

#include <algorithm>
#include <cmath>

#include "ddf/level.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_settings.h"
#include "morv/core/geometry.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/light_shader.h"
#include "morv/render/light_walks.h"
#include "morv/render/md2_models.h"
#include "morv/render/model_normals.h"
#include "morv/render/sky.h"
#include "morv/render/world_view.h"
#include "morv/rules/player.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{

constexpr int kTranslucentPower = 10;        // POWERUP_TRANSLUCENT
constexpr uint32_t kHyperFlagTilt = 0x8000;  // TILT: pitched like a missile

// Where the frame's vertices go: scales, bias, mirror parity and the two rotations.
struct ModelTransform
{
    float xy_scale, z_scale, bias;
    bool mirrored;  // an odd number of mirrors: y flips
    float pc, ps, yc, ys;
    float x, y, z;

    // Blends the two frames, then flips, scales, pitches, turns and finally moves the point. With
    // lerp 0.25 an x of 0 and 8 gives 2. The bias is added before scaling, so it counts in model
    // units.
    void Place(const ModelVertex &a, const ModelVertex &b, float lerp, float *out) const
    {
        float mx = a.x * (1 - lerp) + b.x * lerp;
        float my = a.y * (1 - lerp) + b.y * lerp;
        float mz = a.z * (1 - lerp) + b.z * lerp + bias;
        // Flipped before the rotations, about the model's own axis, because the yaw handed in has
        // already been reflected by the mirror set.
        if (mirrored)
            my = -my;
        const float sx = mx * xy_scale, sy = my * xy_scale, sz = mz * z_scale;
        const float e = sx * pc + sz * ps;
        out[0] = e * yc + sy * ys + x;
        out[1] = -e * ys + sy * yc + y;
        out[2] = -sx * ps + sz * pc + z;
    }
    // Applies only the two rotations of Place, so a normal keeps its length and turns with the
    // model.
    void Turn(const float *n, float *out) const
    {
        const float e = n[0] * pc + n[2] * ps;
        out[0] = e * yc + n[1] * ys;
        out[1] = -e * ys + n[1] * yc;
        out[2] = -n[0] * ps + n[2] * pc;
    }
};

// The state of one model drawing while its passes run.
struct ModelPassState
{
    // Points at the caller's description, which must outlive the state.
    const ModelDrawing *drawing;
    const ModelFrame *frame1, *frame2;
    const ModelFrame *colour_frame;  // whose normals light the points
    ModelTransform transform;
    bool fuzzy;
    float alpha;
    float fuzz_scale;
    int blending;
    GLuint texture;
    // Indexed by normal number. Only the entries named in colour_frame->used_normals are filled,
    // so other entries must not be used for colour.
    LightAccumulator light[kModelNormalCount];
};

// Null for an object without a subsector; the fog and glow code take that as having no sector to
// ask.
sector_t *ObjectSector(const MapObject *mo)
{
    return (mo->subsector_ != nullptr) ? mo->subsector_->sector : nullptr;
}

// The starting blending bits of an MD2 or MD3 model: by its alpha and its skin's opacity.
int MD2Blending(float alpha, const Image *skin)
{
    // A missing skin counts as unknown opacity, so it never qualifies for unblended drawing below.
    const int opacity = (skin != nullptr) ? skin->opacity_ : kOpacityUnknown;
    if (alpha >= 0.99f && opacity == kOpacitySolid)
        return kBlendingNone;
    // Very faint models and skins with graded alpha use the masked test, which keeps any texel
    // above zero. The kBlendingLess test would drop their weaker texels.
    if (alpha < 0.11f)
        return kBlendingMasked | kBlendingAlpha;
    if (opacity == kOpacityComplex)
        return kBlendingMasked | kBlendingAlpha;
    // A plain skin at alpha 0.5 gets blending plus an alpha test whose threshold follows that
    // alpha.
    return (alpha < 0.99f) ? (kBlendingLess | kBlendingAlpha) : kBlendingLess;
}

// The mirrors (not portals) among the active entries of the draw-time mirror set.
int ActiveMirrorCount()
{
    return draw_mirror_set.CountTrueMirrors();
}

BAMAngle ModelYaw(const ModelDrawing &d, bool interpolate)
{
    BAMAngle yaw =
        interpolate ? BlendAngle(d.mo->old_angle, d.mo->angle, fractional_tic) : d.mo->angle;
    // The extra rotation goes in before the mirrors, so that they reflect or turn it together with
    // the facing.
    yaw += d.rotation;
    // Innermost first: a mirror makes it entry angle - yaw, a portal yaw - entry angle.
    return draw_mirror_set.TransformAngle(yaw);
}

// Gathers what Place and Turn need for the whole model, so the trigonometry is done once rather
// than per point. The position is taken as given; no mirror entry is applied to it here.
ModelTransform MakeTransform(const ModelDrawing &d, bool mirrored)
{
    ModelTransform t;
    // Portal scales join the model's own: through a portal of horizontal scale 2 the model is
    // drawn twice as wide. The aspect affects only the horizontal axes.
    t.xy_scale = d.scale * d.aspect * draw_mirror_set.ProductOfXYScales();
    t.z_scale = d.scale * draw_mirror_set.ProductOfZScales();
    t.bias = d.bias;
    t.mirrored = mirrored;
    // Only a weapon's angle is blended between tics here, and not while view interpolation is
    // held.
    const bool interpolate = d.is_weapon && !IsViewInterpolationHeld();
    BAMAngle pitch = 0;
    bool has_pitch = false;
    // Other things stay upright whatever their vertical angle.
    if (d.is_weapon || (d.mo->flags & kMapObjectFlagMissile) || (d.mo->hyperflags & kHyperFlagTilt))
    {
        // The map object keeps no previous pitch, so the weapon's blend between the two tics
        // is the current one.
        pitch = d.mo->vertangle;
        has_pitch = true;
    }
    Vector2 direction, perpendicular;
    // The complement of an angle is its negative less one unit, so this is the opposite angle
    // almost exactly. Place then raises the model's front for a positive pitch. Without a pitch,
    // plain 0 is used.
    AngleToVectors(has_pitch ? ~pitch : 0, &direction, &perpendicular);
    t.pc = direction.x;
    t.ps = direction.y;
    // The complement makes ys the negative sine of the yaw, which turns Place's formula into an
    // ordinary anticlockwise rotation.
    AngleToVectors(~ModelYaw(d, interpolate), &direction, &perpendicular);
    t.yc = direction.x;
    t.ys = direction.y;
    t.x = d.x;
    t.y = d.y;
    t.z = d.z;
    return t;
}

// ---- Light ------------------------------------------------------------------------------

struct DynamicLightSampling
{
    ModelPassState *state;
};

// Adds one light to every normal in use. Working per normal rather than per point means points
// that share a normal share the cost.
void SampleDynamicLight(MapObject *mo, void *data)
{
    ModelPassState *state = static_cast<DynamicLightSampling *>(data)->state;
    // An object's own light does not shine on its model.
    if (mo == state->drawing->mo)
        return;
    KRI_ASSERT(mo->dynamic_light_.shader);
    for (const int16_t n : state->colour_frame->used_normals)
    {
        float turned[3];
        // The table holds normals in model space; the shader is given the direction after the
        // model's pitch and yaw.
        state->transform.Turn(kModelNormals[n], turned);
        mo->dynamic_light_.shader->SampleForObject(&state->light[n], turned[0], turned[1],
                                                   turned[2], state->drawing->mo,
                                                   state->drawing->is_weapon);
    }
}

// Needs transform and colour_frame to be set already. The sector's light comes first, then dynamic
// lights and glows add to the same accumulators.
void GatherLight(ModelPassState &state)
{
    const ModelDrawing &d = *state.drawing;
    MapObject *mo = d.mo;
    sector_t *sector = ObjectSector(mo);
    // A fullbright definition wins over the state's brightness; an object with neither gets no
    // adjustment.
    const int adjustment = (mo->info_ != nullptr && mo->info_->force_fullbright_)
                               ? 255
                               : (mo->state_ != nullptr ? mo->state_->bright : 0);
    ColourmapShader *shader = GetColourmapShader(d.properties, adjustment, sector);
    // The direction is zero because this light is taken without regard to where a normal points.
    for (const int16_t n : state.colour_frame->used_normals)
        shader->SampleForObject(&state.light[n], 0, 0, 0, mo, d.is_weapon);

    // With dynamic lights off, or the view's extra light at 250 or more, the light gathered above
    // stands alone.
    if (dlights == 0 || view_state.view_extra_light_ >= 250)
        return;
    const float r = mo->radius;
    DynamicLightSampling sampling = {&state};
    // The box covers the object at its drawn position: radius 20 and height 56 at (100, 100, 0)
    // reach from (80, 80, 0) to (120, 120, 56).
    ForEachDynamicLightInBox(d.x - r, d.y - r, d.z, d.x + r, d.y + r, d.z + mo->height,
                             SampleDynamicLight, &sampling);
    if (sector != nullptr)
        ForEachSectorGlow(sector, d.x - r, d.y - r, d.z, d.x + r, d.y + r, d.z + mo->height,
                          SampleDynamicLight, &sampling);
}

// ---- GL state ---------------------------------------------------------------------------

void SetModelFog(const ModelDrawing &d)
{
    // Culling fog takes precedence over sector and level fog. It is complete before the far clip
    // distance, so models fade out instead of being cut off.
    if (draw_culling.value_ != 0)
    {
        const PackedColour colour = IsSkyNeeded() ? CullingFogColour() : 0x000000FF;
        const float far_clip = renderer_far_clip.float_value_;
        render_state->ClearColor(colour);
        render_state->FogMode(GL_LINEAR);
        render_state->FogColor(colour);
        // With a far clip of 4000, fog begins at 3250 and is full at 3750.
        render_state->FogStart(far_clip - 750.0f);
        render_state->FogEnd(far_clip - 250.0f);
        render_state->Enable(GL_FOG);
        return;
    }
    const sector_t *sector = ObjectSector(d.mo);
    PackedColour colour = kPackedColourNone;
    float density = 0;
    if (sector != nullptr)
    {
        colour = sector->props.fog_color;
        density = sector->props.fog_density;
        // A sector without a fog colour falls back to the level's fog, and takes both colour and
        // density from there, never one from each.
        if (colour == kPackedColourNone && current_map != nullptr)
        {
            // A ceiling that shows the sky flat marks the sector as outdoor.
            const bool outdoor = sky_flat_image != nullptr && sector->ceil.image == sky_flat_image;
            colour = outdoor ? current_map->outdoor_fog_colour_ : current_map->indoor_fog_colour_;
            // The level's densities are in hundredths: 25 becomes 0.25.
            density = 0.01f * (outdoor ? current_map->outdoor_fog_density_
                                       : current_map->indoor_fog_density_);
        }
    }
    // Fog is switched off explicitly, since earlier drawing may have left it on.
    if (colour == kPackedColourNone || AlmostEquals(density, 0))
    {
        render_state->Disable(GL_FOG);
        return;
    }
    render_state->ClearColor(colour);
    render_state->FogColor(colour);
    render_state->FogMode(GL_EXP);
    // GL_EXP keeps e to the power of minus density times distance. The logarithm of 1 + density
    // makes that share (1 + density) to the power of minus distance.
    render_state->FogDensity(std::log1p(density));
    render_state->Enable(GL_FOG);
}

// Alpha test, blending, culling and depth writes of the blending bits.
void ApplyModelBlending(int blending, float alpha)
{
    // kBlendingLess wins when both alpha tests are set, so a caller wanting the masked test must
    // clear it.
    if (blending & kBlendingLess)
    {
        render_state->Enable(GL_ALPHA_TEST);
        // The threshold shrinks with the model's alpha because texel alpha is multiplied by it: at
        // 0.5 it is 0.33, which still cuts texels below 0.66 of their own.
        render_state->AlphaFunction(GL_GREATER, alpha * 0.66f);
    }
    else if (blending & kBlendingMasked)
    {
        render_state->Enable(GL_ALPHA_TEST);
        render_state->AlphaFunction(GL_GREATER, 0);
    }
    else
    {
        render_state->Disable(GL_ALPHA_TEST);
    }
    // Additive blending wins over ordinary alpha blending when both bits are set.
    if (blending & kBlendingAdd)
    {
        render_state->Enable(GL_BLEND);
        render_state->BlendFunction(GL_SRC_ALPHA, GL_ONE);
    }
    else if (blending & kBlendingAlpha)
    {
        render_state->Enable(GL_BLEND);
        render_state->BlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
    {
        render_state->Disable(GL_BLEND);
    }
    if (blending & (kBlendingCullBack | kBlendingCullFront))
    {
        render_state->Enable(GL_CULL_FACE);
        render_state->CullFace((blending & kBlendingCullFront) ? GL_FRONT : GL_BACK);
    }
    else
    {
        render_state->Disable(GL_CULL_FACE);
    }
    // Set on every call, so a model that leaves depth alone does not pass that on to the next one.
    render_state->DepthMask((blending & kBlendingNoZBuffer) == 0);
}

void BindModelTexture(GLuint texture, bool additive)
{
    // Points carry coordinates for unit 0 only, so a texture left on unit 1 would tint the model
    // wrongly.
    render_state->ActiveTexture(GL_TEXTURE1);
    render_state->Disable(GL_TEXTURE_2D);
    render_state->ActiveTexture(GL_TEXTURE0);
    render_state->Enable(GL_TEXTURE_2D);
    render_state->BindTexture(texture);
    if (additive)
    {
        // On unit 0 the previous stage is the vertex colour, so the pass adds the light's own
        // colour rather than the skin's colour multiplied by it.
        render_state->TextureEnvironmentMode(GL_COMBINE);
        render_state->TextureEnvironmentCombine(GL_REPLACE);
        render_state->TextureEnvironmentSource0(GL_PREVIOUS);
    }
    else
    {
        // All three settings are put back, since an additive pass may have changed them.
        render_state->TextureEnvironmentMode(GL_MODULATE);
        render_state->TextureEnvironmentCombine(GL_MODULATE);
        render_state->TextureEnvironmentSource0(GL_TEXTURE);
    }
}

// ---- The points -------------------------------------------------------------------------

uint8_t LightChannel(int32_t light, float multiplier)
{
    // Clamping catches both ends: 200 times 1.5 gives 255 rather than wrapping round, and a value
    // driven below zero by earlier passes gives 0.
    const int value = static_cast<int>(static_cast<float>(light) * multiplier);
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

void SendPoint(const ModelPassState &state, int point_index, bool additive)
{
    const ModelDrawing &d = *state.drawing;
    const ModelPoint &point = (*d.geometry.points)[point_index];
    // One index reads both frames, so both need a vertex at that place.
    const ModelVertex &a = state.frame1->vertices[point.vert_idx];
    const ModelVertex &b = state.frame2->vertices[point.vert_idx];

    // Only alpha is filled in at first; a fuzzy model keeps red, green and blue at 0 and is drawn
    // black.
    PackedColour colour = static_cast<PackedColour>(static_cast<int>(state.alpha * 255.0f)) & 0xFF;
    if (!state.fuzzy)
    {
        // Must follow the same lerp rule as colour_frame. Otherwise the normal could be one that
        // GatherLight never sampled.
        const int16_t n = (d.lerp < 0.5f) ? a.normal_index : b.normal_index;
        const LightAccumulator &light = state.light[n];
        const int32_t r = additive ? light.add_red : light.modulate_red;
        const int32_t g = additive ? light.add_green : light.modulate_green;
        const int32_t bl = additive ? light.add_blue : light.modulate_blue;
        colour |= (static_cast<PackedColour>(LightChannel(r, view_state.light_red_)) << 24) |
                  (static_cast<PackedColour>(LightChannel(g, view_state.light_green_)) << 16) |
                  (static_cast<PackedColour>(LightChannel(bl, view_state.light_blue_)) << 8);
    }
    float uv[2] = {point.s, point.t};
    if (state.fuzzy)
    {
        uv[0] *= state.fuzz_scale;
        uv[1] *= state.fuzz_scale;
        AddFuzzTextureOffset(uv, d.mo);
    }
    float position[3];
    state.transform.Place(a, b, d.lerp, position);
    // Colour and texture coordinates come before the vertex call, because GL attaches the current
    // values to a vertex when it is issued.
    render_state->Color(colour);
    render_state->MultiTexCoord(GL_TEXTURE0, uv);
    gl_functions.vertex_3fv(position);
}

// Sends every point of the model's primitives to send(point index): MD2 strips each in their
// own glBegin unless the first is GL_TRIANGLES (then one list of all), MDL triangles in one
// list, or with triangle_each each in its own.
template <typename SendPointFunction>
void WalkPrimitives(const ModelGeometry &g, bool triangle_each, const SendPointFunction &send)
{
    const int total_points = static_cast<int>(g.points->size());
    // Geometry without strips is an MDL's, where each index names the first of three consecutive
    // points.
    if (g.strips == nullptr)
    {
        if (!triangle_each)
            gl_functions.begin(GL_TRIANGLES);
        for (const int32_t first : *g.triangle_indices)
        {
            if (triangle_each)
                gl_functions.begin(GL_TRIANGLES);
            for (int v_idx = 0; v_idx < 3; v_idx++)
            {
                // Checked per point before it is sent, because the callback reads the point array
                // without a check of its own.
                if (first + v_idx < 0 || first + v_idx >= total_points)
                    ExitWithError("Assertion '%s' failed (%s:%d).\n",
                                  "*tri + v_idx < md->total_points_", __FILE__, __LINE__);
                send(first + v_idx);
            }
            if (triangle_each)
                gl_functions.end();
        }
        if (!triangle_each)
            gl_functions.end();
        return;
    }
    // Also protects the look at the first strip below.
    if (g.strips->empty())
        return;
    // The first strip's mode decides for all of them, so a model that starts with GL_TRIANGLES
    // must hold nothing else.
    const bool one_list = g.strips->front().mode == GL_TRIANGLES;
    if (one_list)
        gl_functions.begin(GL_TRIANGLES);
    for (const ModelStrip &strip : *g.strips)
    {
        if (!one_list)
            gl_functions.begin(strip.mode);
        for (int v_idx = 0; v_idx < strip.count; v_idx++)
        {
            if (strip.first + v_idx < 0 || strip.first + v_idx >= total_points)
                ExitWithError("Assertion '%s' failed (%s:%d).\n",
                              "strip->first + v_idx < md->total_points_", __FILE__, __LINE__);
            send(strip.first + v_idx);
        }
        if (!one_list)
            gl_functions.end();
    }
    if (one_list)
        gl_functions.end();
}

// True while some normal in use still has light for another modulate pass; otherwise that pass
// would add only black and can be skipped.
bool AnyModulateLeft(const ModelPassState &state)
{
    for (const int16_t n : state.colour_frame->used_normals)
    {
        const LightAccumulator &l = state.light[n];
        if (l.modulate_red > 0 || l.modulate_green > 0 || l.modulate_blue > 0)
            return true;
    }
    return false;
}

// The same test for the additive share, which decides whether the last pass is worth drawing.
bool AnyAdditive(const ModelPassState &state)
{
    for (const int16_t n : state.colour_frame->used_normals)
    {
        const LightAccumulator &l = state.light[n];
        if (l.add_red > 0 || l.add_green > 0 || l.add_blue > 0)
            return true;
    }
    return false;
}

void DrawPass(const ModelPassState &state, int pass, bool additive)
{
    // Each later pass is pulled slightly nearer, so it passes the depth test against the same
    // surface drawn before.
    render_state->PolygonOffset(0, static_cast<float>(-pass));
    ApplyModelBlending(state.blending, state.alpha);
    BindModelTexture(state.texture, additive);
    WalkPrimitives(state.drawing->geometry, false,
                   [&](int index) { SendPoint(state, index, additive); });
}

// The fuzz texture's scale: fixed for a weapon or a zoomed view, else by distance.
float FuzzScale(const ModelDrawing &d)
{
    if (d.is_weapon || view_state.zoomed_)
        return 0.8f;
    const float distance = EstimateDistance3D(d.mo->x - view_state.x_, d.mo->y - view_state.y_,
                                              d.mo->z - view_state.z_);
    if (distance < 35)
        return 2.0f;
    if (distance > 700)
        return 0.1f;
    // Joins the two fixed ends without a jump: 70 / 35 is 2 and 70 / 700 is 0.1. At a distance of
    // 140 the scale is 0.5.
    return 70.0f / distance;
}

}  // namespace

void DrawModelInView(const ModelDrawing &d)
{
    const std::vector<ModelFrame> &frames = *d.geometry.frames;
    const int total_frames = static_cast<int>(frames.size());
    // Both frames are checked before either is used; a bad one skips the model with a debug
    // message and does not stop the game.
    if (d.frame1 < 0 || d.frame1 >= total_frames || d.frame2 < 0 || d.frame2 >= total_frames)
    {
        PrintDebug("Render model: bad frame %d\n", d.frame1);
        return;
    }

    // Zeroing matters for the light accumulators, which the shaders add to.
    ModelPassState state = {};
    state.drawing = &d;
    state.frame1 = &frames[d.frame1];
    state.frame2 = &frames[d.frame2];
    state.colour_frame = (d.lerp < 0.5f) ? state.frame1 : state.frame2;

    // Translucency and fuzz.
    MapObject *mo = d.mo;
    state.alpha = mo->visibility;
    state.fuzzy = (mo->flags & kMapObjectFlagFuzzy) != 0;
    // Translucency on the player's weapon replaces fuzz, and a visibility of 1 becomes 0.3.
    if (d.is_weapon && mo->player_ != nullptr && mo->player_->powers_[kTranslucentPower] > 0)
    {
        state.fuzzy = false;
        state.alpha *= 0.3f;
    }
    // A fully invisible model is left out before any texture is fetched or GL state changed.
    if (state.alpha <= 0)
        return;

    // The skin texture is made before the blending is chosen so that the skin's opacity is
    // known from its first drawing on.
    GLuint skin_texture = 0;
    if (!state.fuzzy && !d.is_mdl)
    {
        const Colourmap *colourmap = view_state.view_colourmap_;
        // The view's colourmap goes first; only without one does a thing, but not a weapon, use
        // its own palette remap.
        if (colourmap == nullptr && !d.is_weapon && mo->info_ != nullptr)
            colourmap = mo->info_->palette_remap_;
        skin_texture = GetImageTexture(d.skin_image, false, colourmap);
    }

    // Blending and culling.
    int blending = d.is_mdl ? kBlendingNone : MD2Blending(state.alpha, d.skin_image);
    if (mo->hyperflags & kHyperFlagNoZBuffer)
        blending |= kBlendingNoZBuffer;
    const int mirrors = ActiveMirrorCount();
    // Each true mirror reverses the winding, so an odd number makes front faces look like back
    // faces. Flipped levels reverse it once more, and with one mirror the two cancel out.
    bool cull_front = (mirrors % 2) == 1;
    if (fliplevels.value_ != 0)
        cull_front = !cull_front;
    blending |= cull_front ? kBlendingCullFront : kBlendingCullBack;

    state.transform = MakeTransform(d, (mirrors % 2) == 1);

    if (state.fuzzy)
    {
        state.texture = GetImageTexture(FuzzMapImage());
        state.fuzz_scale = FuzzScale(d);
        // The model's visibility is dropped here, so transparency comes from the fuzz texture
        // alone.
        state.alpha = 1.0f;
        // kBlendingLess has to go for MD2 and MD3 because ApplyModelBlending would prefer it to
        // the masked test, and at alpha 1 it would cut texels at or below 0.66. MDL blending has
        // not taken that bit.
        if (d.is_mdl)
            blending |= kBlendingMasked | kBlendingAlpha;
        else
            blending = (blending & ~(kBlendingMasked | kBlendingLess | kBlendingAlpha)) |
                       kBlendingMasked | kBlendingAlpha;
    }
    else
    {
        if (d.is_mdl)
        {
            // Texture 0 means the model has no skin, which is fatal here, but a fuzzy MDL never
            // reaches this check.
            if (d.mdl_texture == 0)
                ExitWithError("MDL Frame %s missing skins?\n", state.frame1->name.c_str());
            state.texture = d.mdl_texture;
        }
        else
        {
            state.texture = skin_texture;
        }
        // Fuzzy models skip this, since SendPoint ignores light for them.
        GatherLight(state);
    }
    state.blending = blending;

    // The last pass is the additive one and those before it modulate, so higher detail allows
    // three modulate passes instead of two. Fuzz needs a single pass.
    const int passes = state.fuzzy ? 1 : (detail_level >= 1 ? 4 : 3);
    SetModelFog(d);
    for (int pass = 0; pass < passes; pass++)
    {
        const bool additive = !state.fuzzy && pass == passes - 1;
        if (pass > 0 && !additive)
        {
            // Each pass can show at most 255 of the light, so the next takes what is left: a value
            // of 600 is followed by 344 and then 88.
            for (const int16_t n : state.colour_frame->used_normals)
            {
                state.light[n].modulate_red -= 256;
                state.light[n].modulate_green -= 256;
                state.light[n].modulate_blue -= 256;
            }
            // Skips only this pass; the loop still reaches the additive one.
            if (!AnyModulateLeft(state))
                continue;
        }
        if (additive && !AnyAdditive(state))
            continue;
        DrawPass(state, pass, additive);
        // The first pass is drawn even when it is black, because it covers what lies behind the
        // model. Later passes add light on top, so fog is turned off to keep its colour from being
        // added again, and blending changes to additive. The alpha test bits stay, so the same
        // texels are cut in every pass.
        if (pass == 0)
        {
            render_state->Disable(GL_FOG);
            state.blending = (state.blending & ~(kBlendingAlpha | kBlendingAdd)) | kBlendingAdd;
        }
    }
    render_state->Reset();
}

void DrawModelFrameOnScreen(const ModelGeometry &geometry, GLuint texture, int frame, float x,
                            float y, float fy, const MapObjectDefinition *definition)
{
    const std::vector<ModelFrame> &frames = *geometry.frames;
    // A bad frame draws nothing and leaves the render state untouched.
    if (frame < 0 || frame >= static_cast<int>(frames.size()))
        return;
    const std::vector<ModelVertex> &vertices = frames[frame].vertices;
    // The vertical factor serves both axes, and the definition's aspect adjusts only the
    // horizontal ones. With fy 2, scale 1.5 and aspect 0.5, s is 3 and a is 1.5.
    const float s = fy * definition->model_scale_;
    const float a = s * definition->model_aspect_;
    const float bias = definition->model_bias_;

    render_state->ActiveTexture(GL_TEXTURE1);
    render_state->Disable(GL_TEXTURE_2D);
    render_state->ActiveTexture(GL_TEXTURE0);
    render_state->Enable(GL_TEXTURE_2D);
    render_state->BindTexture(texture);
    render_state->Enable(GL_BLEND);
    render_state->Enable(GL_CULL_FACE);
    // A fuzzy thing appears as a half-transparent black shape, others in their full skin colours.
    render_state->Color((definition->flags_ & kMapObjectFlagFuzzy) ? 0x00000080 : 0xFFFFFFFF);

    const auto send = [&](int index)
    {
        const ModelPoint &point = (*geometry.points)[index];
        const ModelVertex &v = vertices[point.vert_idx];
        const float uv[2] = {point.s, point.t};
        // The model's y runs across the screen and its z upwards. Its x becomes depth, divided by
        // 256 to keep the model shallow while its parts still sort against each other.
        const float position[3] = {a * v.y + x, (v.z + bias) * s + y, a * v.x / 256.0f};
        render_state->MultiTexCoord(GL_TEXTURE0, uv);
        gl_functions.vertex_3fv(position);
    };
    // Here each MDL triangle gets a begin and end of its own; for a model with strips the argument
    // changes nothing.
    WalkPrimitives(geometry, true, send);
    render_state->Reset();
}
