// Render units: batching, sorting and drawing through the render-state cache.

#include "morv/core/gl/render_units.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kri/message.h"
#include "morv/core/console_variable.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/view_state.h"

// Collects draw records in fixed arrays and plays them back as immediate-mode GL calls.
// BeginRenderUnit fills the next free record and hands out vertex space, EndRenderUnit commits
// both, and RenderCurrentUnits optionally sorts pointers to the records and draws them in turn.
// Before each draw the Apply helpers compare the record with RunState, which holds what the run
// last set. RunState starts out describing the base state, so a run has to end by putting GL back
// to it. The arrays, counters and sort flag are shared by the whole program, so one batch can be
// open at a time.
std::unordered_map<GLuint, GLint> texture_wrap_s_table;
std::unordered_map<GLuint, GLint> texture_wrap_t_table;

ConsoleVariable renderer_dumb_clamp("renderer_dumb_clamp", "0");

FrameStatistics frame_statistics;

namespace
{
UnitVertex local_verts[kMaximumLocalVertices];
RenderUnit local_units[kMaximumLocalUnits];
// Both counters cover closed units; the unit being filled sits just past them until EndRenderUnit
// moves them on.
int current_render_vert = 0;
int current_render_unit = 0;
bool batch_sort = false;
// Pointers into local_units, so that sorting moves pointers and the records stay where they are.
std::vector<RenderUnit *> sort_index;

// Runs during static initialization and marks the records as fogless; BeginRenderUnit overwrites
// both fields whenever it opens one.
bool InitializeUnitFog()
{
    for (RenderUnit &unit : local_units)
    {
        unit.fog_colour = kPackedColourNone;
        unit.fog_density = 0;
    }
    return true;
}
[[maybe_unused]] const bool units_initialized = InitializeUnitFog();

// Pass comes first because it decides what is drawn over what; the remaining keys merely bring
// equal state together to save GL changes. Units equal in every key may come out in either order,
// since std::sort is not stable.
bool UnitComesFirst(const RenderUnit *a, const RenderUnit *b)
{
    if (a->pass != b->pass)
        return a->pass < b->pass;
    if (a->tex[0] != b->tex[0])
        return a->tex[0] < b->tex[0];
    if (a->tex[1] != b->tex[1])
        return a->tex[1] < b->tex[1];
    if (a->env[0] != b->env[0])
        return static_cast<unsigned>(a->env[0]) < static_cast<unsigned>(b->env[0]);
    if (a->env[1] != b->env[1])
        return static_cast<unsigned>(a->env[1]) < static_cast<unsigned>(b->env[1]);
    return a->blending < b->blending;
}

GLint ClampMode()
{
    return renderer_dumb_clamp.value_ != 0 ? GL_CLAMP : GL_CLAMP_TO_EDGE;
}

// What a run of units has last sent, so that each unit states only what changed.
struct RunState
{
    // These defaults have to match what ReturnToBaseState leaves in GL: no textures, no blending
    // bits and no polygon offset. A mismatch would make the first unit skip a change that it
    // needs.
    PackedColour fog_colour = kPackedColourNone;
    float fog_density = 0;
    int pass = 0;
    int blending = 0;
    GLuint texture[2] = {0, 0};
    int environment[2] = {0, 0};
};

void ApplyUnitFog(const RenderUnit &unit, RunState &run, bool culling)
{
    // With distance culling on, SetUpBatchFog has already set colour and range for the run, so the
    // unit's own fog is ignored. Switching fog back on after a kBlendingNoFog unit is left to
    // ApplyCullingPassFog.
    if (culling)
    {
        if (unit.blending & kBlendingNoFog)
            render_state->Disable(GL_FOG);
        return;
    }
    if (unit.fog_colour == kPackedColourNone || (unit.blending & kBlendingNoFog))
    {
        // The run's colour and density stay as they were, because GL keeps both while fog is off;
        // a later unit with the same fog needs just the enable.
        render_state->Disable(GL_FOG);
        return;
    }
    if (unit.fog_colour != run.fog_colour)
    {
        render_state->ClearColor(unit.fog_colour);
        render_state->FogColor(unit.fog_colour);
    }
    if (!AlmostEqualFloats(unit.fog_density, run.fog_density))
    {
        // GL_EXP fades by e^(-density x distance), so sending ln(1 + d) makes the fade (1 +
        // d)^(-distance). With d = 0.01, a point 100 units away keeps 1.01^-100, about 37 percent,
        // of its own colour.
        render_state->FogDensity(std::log1p(unit.fog_density));
        run.fog_density = unit.fog_density;
    }
    if (AlmostEqualFloats(unit.fog_density, 0))
        render_state->Disable(GL_FOG);
    else
        render_state->Enable(GL_FOG);
    run.fog_colour = unit.fog_colour;
}

void ApplyUnitBlending(const RenderUnit &unit, const RunState &run)
{
    const int blending = unit.blending;
    // The XOR leaves the bits that differ from the previous unit; a group below is touched when
    // one of its bits is among them.
    const int changed = run.blending ^ blending;
    // The first vertex speaks for the whole unit, so a unit whose alpha tests depend on alpha
    // should carry one alpha throughout.
    const float alpha = static_cast<float>(GetPackedAlpha(local_verts[unit.first].rgba)) / 255.0f;

    if (changed & (kBlendingMasked | kBlendingLess | kBlendingGEqual))
    {
        if (blending & kBlendingLess)
        {
            // The reference for this case is sent at the end of the function, since it depends on
            // the unit's alpha as well as on its bits.
            render_state->Enable(GL_ALPHA_TEST);
        }
        else if (blending & kBlendingMasked)
        {
            render_state->Enable(GL_ALPHA_TEST);
            render_state->AlphaFunction(GL_GREATER, 0);
        }
        else if (blending & kBlendingGEqual)
        {
            render_state->Enable(GL_ALPHA_TEST);
            // The more opaque the unit, the lower the threshold: alpha 255 gives 0 and passes
            // everything, while alpha 51 gives 0.8.
            render_state->AlphaFunction(GL_GEQUAL, 1.0f - alpha);
        }
        else
        {
            render_state->Disable(GL_ALPHA_TEST);
        }
    }
    const int kBlendBits = kBlendingAlpha | kBlendingAdd | kBlendingInvert |
                           kBlendingNegativeGamma | kBlendingPositiveGamma;
    if (changed & kBlendBits)
    {
        if (blending & kBlendBits)
            render_state->Enable(GL_BLEND);
        else
            render_state->Disable(GL_BLEND);
        // The first match wins, so a unit with both the add and alpha bits is drawn additively.
        // With no blend bit left, the function stays as it was, which has no effect while blending
        // is off.
        if (blending & kBlendingAdd)
            render_state->BlendFunction(GL_SRC_ALPHA, GL_ONE);
        else if (blending & kBlendingAlpha)
            render_state->BlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else if (blending & kBlendingInvert)
            render_state->BlendFunction(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
        else if (blending & kBlendingNegativeGamma)
            render_state->BlendFunction(GL_ZERO, GL_SRC_COLOR);
        else if (blending & kBlendingPositiveGamma)
            render_state->BlendFunction(GL_DST_COLOR, GL_ONE);
    }
    if (changed & (kBlendingCullBack | kBlendingCullFront))
    {
        if (blending & (kBlendingCullBack | kBlendingCullFront))
        {
            render_state->Enable(GL_CULL_FACE);
            render_state->CullFace((blending & kBlendingCullFront) ? GL_FRONT : GL_BACK);
        }
        else
        {
            render_state->Disable(GL_CULL_FACE);
        }
    }
    if (changed & kBlendingNoZBuffer)
        render_state->DepthMask((blending & kBlendingNoZBuffer) == 0);
    // Sent for each such unit even when no bit changed, because the next unit may have another
    // alpha. Alpha 128 gives 128 / 255 x 0.66, about 0.33.
    if (blending & kBlendingLess)
        render_state->AlphaFunction(GL_GREATER, alpha * 0.66f);
}

void ApplyCullingPassFog(const RenderUnit &unit, bool culling)
{
    if (!culling || (unit.blending & kBlendingNoFog))
        return;
    // Under distance culling, fog is applied to pass 0 alone; higher passes are drawn over it
    // without fog.
    if (unit.pass > 0)
        render_state->Disable(GL_FOG);
    else
        render_state->Enable(GL_FOG);
}

void ApplyUnitTextures(const RenderUnit &unit, RunState &run, bool culling)
{
    for (int t = 1; t >= 0; t--)
    {
        if (unit.tex[t] == run.texture[t] && unit.env[t] == run.environment[t])
        {
            // Fog depends on pass and blending, not on textures, so it must be settled even when
            // this texture unit has nothing to change.
            ApplyCullingPassFog(unit, culling);
            continue;
        }
        // Enabling, binding and environment calls all act on the active unit, so this has to come
        // before them.
        render_state->ActiveTexture(GL_TEXTURE0 + t);
        ApplyCullingPassFog(unit, culling);
        if (unit.tex[t] != run.texture[t])
        {
            if (unit.tex[t] == 0)
            {
                render_state->Disable(GL_TEXTURE_2D);
            }
            else
            {
                // Going from one texture to another needs just the bind; the enable is for a unit
                // that had none.
                if (run.texture[t] == 0)
                    render_state->Enable(GL_TEXTURE_2D);
                render_state->BindTexture(unit.tex[t]);
            }
            run.texture[t] = unit.tex[t];
        }
        if (unit.env[t] != run.environment[t])
        {
            // GL keeps the combine settings when the mode changes, so they are put back here;
            // otherwise a later GL_COMBINE user of this unit would inherit them.
            if (run.environment[t] == kTextureEnvironmentSkipRGB)
                RestoreCombineDefaults();
            if (unit.env[t] == kTextureEnvironmentSkipRGB)
            {
                render_state->TextureEnvironmentMode(GL_COMBINE);
                render_state->TextureEnvironmentCombine(GL_REPLACE);
                render_state->TextureEnvironmentSource0(GL_PREVIOUS);
            }
            else if (unit.env[t] != kTextureEnvironmentDisable)
            {
                render_state->TextureEnvironmentMode(unit.env[t]);
            }
            // Recorded for kTextureEnvironmentDisable too, although no mode is sent then. The next
            // textured unit then differs from 0 and states its mode again.
            run.environment[t] = unit.env[t];
        }
    }
}

// The wrap modes a unit overrides on texture unit 0, and what to put back afterwards
// (0: nothing to restore).
struct WrapOverride
{
    GLint restore_s = 0;
    GLint restore_t = 0;
};

// Sets one wrap of texture unit 0 to the wanted mode unless the texture was uploaded with it;
// gives the uploaded mode to restore afterwards (0: nothing to restore, also for a texture
// the table does not know).
GLint OverrideWrap(const std::unordered_map<GLuint, GLint> &table, GLuint texture, GLint wanted,
                   void (RenderState::*set_wrap)(GLint))
{
    const auto found = table.find(texture);
    if (found != table.end() && found->second == wanted)
        return 0;
    (render_state->*set_wrap)(wanted);
    return found != table.end() ? found->second : 0;
}

WrapOverride OverrideWraps(const RenderUnit &unit)
{
    WrapOverride override_state;
    const int wrap_bits = kBlendingRepeatX | kBlendingClampY | kBlendingRepeatY;
    if (unit.tex[0] == 0 || (unit.blending & wrap_bits) == 0)
        return override_state;
    // The texture loop may have left unit 1 active. RestoreWraps relies on this choice still
    // holding after the draw, and DrawUnitVertices leaves both the active unit and the binding
    // alone.
    render_state->ActiveTexture(GL_TEXTURE0);
    if (unit.blending & kBlendingRepeatX)
        override_state.restore_s =
            OverrideWrap(texture_wrap_s_table, unit.tex[0], GL_REPEAT, &RenderState::TextureWrapS);
    if (unit.blending & (kBlendingClampY | kBlendingRepeatY))
    {
        // The clamp bit wins when both T bits are set.
        const GLint wanted = (unit.blending & kBlendingClampY) ? ClampMode() : GL_REPEAT;
        override_state.restore_t =
            OverrideWrap(texture_wrap_t_table, unit.tex[0], wanted, &RenderState::TextureWrapT);
    }
    return override_state;
}

void RestoreWraps(const WrapOverride &override_state)
{
    // Wrap modes belong to the texture object, not to the draw, so an override left in place would
    // show in every later use of that texture.
    if (override_state.restore_s != 0)
        render_state->TextureWrapS(override_state.restore_s);
    if (override_state.restore_t != 0)
        render_state->TextureWrapT(override_state.restore_t);
}

void DrawUnitVertices(const RenderUnit &unit)
{
    gl_functions.begin(unit.shape);
    for (int index = unit.first; index < unit.first + unit.count; index++)
    {
        const UnitVertex &vertex = local_verts[index];
        // Colour and texture coordinates go before the position, because glVertex emits a vertex
        // with whatever values are current at that moment.
        render_state->Color(vertex.rgba);
        render_state->MultiTexCoord(GL_TEXTURE0, vertex.texture_coordinates[0]);
        render_state->MultiTexCoord(GL_TEXTURE1, vertex.texture_coordinates[1]);
        gl_functions.vertex_3fv(vertex.position);
    }
    gl_functions.end();
}

void SetUpBatchFog(bool culling)
{
    if (!culling)
    {
        render_state->FogMode(GL_EXP);
        return;
    }
    const PackedColour colour = CullingFogColour();
    const float far_clip = renderer_far_clip.float_value_;
    render_state->ClearColor(colour);
    render_state->FogMode(GL_LINEAR);
    render_state->FogColor(colour);
    // Fog is complete 250 units before the far plane, which hides geometry being cut off there. A
    // far clip of 2000 gives fog from 1250 to 1750.
    render_state->FogStart(far_clip - 750.0f);
    render_state->FogEnd(far_clip - 250.0f);
    render_state->Enable(GL_FOG);
}

void ReturnToBaseState(const RunState &run)
{
    for (int t = 1; t >= 0; t--)
    {
        // The environment and GL_TEXTURE_2D are kept per texture unit, so each has to be made
        // active and cleared in turn.
        render_state->ActiveTexture(GL_TEXTURE0 + t);
        if (run.environment[t] == kTextureEnvironmentSkipRGB)
            RestoreCombineDefaults();
        render_state->TextureEnvironmentMode(GL_MODULATE);
        render_state->Disable(GL_TEXTURE_2D);
    }
    render_state->Reset();
}
}  // namespace

PackedColour CullingFogColour()
{
    switch (cull_fog_color.value_)
    {
        case 1:
            return 0xC0C0C0FF;
        case 2:
            return 0x404040FF;
        case 3:
            return 0x000000FF;
        default:
            return sky_top_colour;
    }
}

// Units still pending from an earlier batch are dropped undrawn, so that batch must have been
// finished first.
void StartUnitBatch(bool sort)
{
    batch_sort = sort;
    current_render_vert = 0;
    current_render_unit = 0;
    sort_index.resize(kMaximumLocalUnits);
}

UnitVertex *BeginRenderUnit(GLenum shape, int max_vert, int env1, GLuint tex1, int env2,
                            GLuint tex2, int pass, int blending, PackedColour fog_colour,
                            float fog_density)
{
    KRI_ASSERT(max_vert > 0);
    KRI_ASSERT(pass >= 0);
    KRI_ASSERT((blending & (kBlendingCullBack | kBlendingCullFront)) !=
               (kBlendingCullBack | kBlendingCullFront));

    // A flush here draws and sorts just what is pending, so passes are ordered within each flushed
    // run and not across the whole batch. With 65000 vertices pending, a request for 600 would
    // reach 65600 and flushes.
    if (current_render_vert + max_vert > kMaximumLocalVertices ||
        current_render_unit >= kMaximumLocalUnits)
        RenderCurrentUnits();

    RenderUnit &unit = local_units[current_render_unit];
    unit.shape = shape;
    unit.env[0] = env1;
    // Clearing the name keeps a leftover texture from splitting otherwise equal units in the sort,
    // and makes ApplyUnitTextures turn texturing off.
    unit.tex[0] = env1 == kTextureEnvironmentDisable ? 0 : tex1;
    unit.env[1] = env2;
    unit.tex[1] = env2 == kTextureEnvironmentDisable ? 0 : tex2;
    unit.pass = pass;
    unit.blending = blending;
    unit.first = current_render_vert;
    unit.fog_colour = fog_colour;
    unit.fog_density = fog_density;
    // The record is not counted yet: a second call without EndRenderUnit reuses the same record
    // and vertices.
    return local_verts + current_render_vert;
}

void EndRenderUnit(int actual_vert)
{
    KRI_ASSERT(actual_vert >= 0);
    // Neither counter moves, so the next BeginRenderUnit takes over this record and its vertex
    // space.
    if (actual_vert == 0)
        return;
    local_units[current_render_unit].count = actual_vert;
    current_render_unit++;
    // Advances by what was written, not by what was asked for: a unit that requested 100 and wrote
    // 40 gives 60 back.
    current_render_vert += actual_vert;
    KRI_ASSERT(current_render_vert <= kMaximumLocalVertices);
    KRI_ASSERT(current_render_unit <= kMaximumLocalUnits);
}

void FinishUnitBatch()
{
    RenderCurrentUnits();
}

void RenderCurrentUnits()
{
    if (current_render_unit == 0)
        return;
    sort_index.resize(kMaximumLocalUnits);
    for (int index = 0; index < current_render_unit; index++)
        sort_index[index] = &local_units[index];
    // Without sorting, units are drawn in the order in which they were closed.
    if (batch_sort)
        std::sort(sort_index.begin(), sort_index.begin() + current_render_unit, UnitComesFirst);

    const bool culling = draw_culling.value_ != 0;
    SetUpBatchFog(culling);

    RunState run;
    for (int index = 0; index < current_render_unit; index++)
    {
        const RenderUnit *unit = sort_index[index];
        frame_statistics.draw_render_units++;
        KRI_ASSERT(unit->count > 0);
        ApplyUnitFog(*unit, run, culling);
        // Pass n gets -n offset units, which pulls it towards the viewer so that it wins the depth
        // test against coplanar lower passes. Pass 0 needs no call at the start, as the run begins
        // without an offset.
        if (unit->pass != run.pass)
            render_state->PolygonOffset(0, static_cast<float>(-unit->pass));
        ApplyUnitBlending(*unit, run);
        ApplyUnitTextures(*unit, run, culling);
        const WrapOverride override_state = OverrideWraps(*unit);
        DrawUnitVertices(*unit);
        RestoreWraps(override_state);
        // Updated after the draw, because the steps above compare against the previous unit's pass
        // and blending.
        run.pass = unit->pass;
        run.blending = unit->blending;
    }

    current_render_vert = 0;
    current_render_unit = 0;
    ReturnToBaseState(run);
}

void RestoreCombineDefaults()
{
    render_state->TextureEnvironmentCombine(GL_MODULATE);
    render_state->TextureEnvironmentSource0(GL_TEXTURE);
}

int PendingRenderUnits()
{
    return current_render_unit;
}

int PendingRenderVertices()
{
    return current_render_vert;
}

// The index is in order of opening, not sorted order, and is not range-checked; after a flush the
// array still holds the old records.
const RenderUnit &GetPendingRenderUnit(int index)
{
    return local_units[index];
}

const UnitVertex &GetPendingRenderVertex(int index)
{
    return local_verts[index];
}
