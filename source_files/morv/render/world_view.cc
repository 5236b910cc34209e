// The entry of the 3D renderer: view set-up, the frame, the view effects and the fuzz.

#include "morv/render/world_view.h"

#include <cmath>

#include "ddf/colourmap.h"
#include "ddf/states.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/console.h"
#include "morv/core/console_variable.h"
#include "morv/core/game_flags.h"
#include "morv/core/game_settings.h"
#include "morv/core/gl/render_state.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/screen_flags.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/images/hud_draw_state.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_lookup.h"
#include "morv/render/bsp_walk.h"
#include "morv/render/colourmaps.h"
#include "morv/render/crosshairs.h"
#include "morv/render/draw_pools.h"
#include "morv/render/gl/render_backend.h"
#include "morv/render/model_things.h"
#include "morv/render/occlusion_buffer.h"
#include "morv/render/shape_drawing.h"
#include "morv/render/sky.h"
#include "morv/render/visible_subsectors.h"
#include "morv/render/weapon_sprites.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/plane_movers.h"
#include "morv/rules/player.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

// Turns a camera into the values of the global view_state, then draws a frame by running a table
// of argument-less steps that read it back. The set-up goes from the field of view and zoom slopes
// to the eye position, the pitch and the clip angles, each stage using results of the ones before.
// PowerEffectStrength is the one judge of fading and blinking, shared by the light set-up before
// the walk and the two overlays after it, so they agree within a frame. The fuzz image and its
// scroll are kept here between calls, and PrepareFuzzMap must run before they are used.
ConsoleVariable field_of_view("field_of_view", "90", kConsoleVariableFlagArchive);
// Nonzero lets an ending power effect fade out; zero makes it blink at full strength, unless
// reduce_flash asks for the fade anyway.
ConsoleVariable power_fade_out("power_fade_out", "1", kConsoleVariableFlagArchive);
// Light added for each unit of the player's extra_light_: at the default, an extra_light_ of 2
// gives 32.
ConsoleVariable extra_light_step("extra_light_step", "16", kConsoleVariableFlagArchive);
// Besides forcing the extra light to 255, this suppresses the night vision, goggles and berserk
// lighting in SetupPlayerViewEffects.
ConsoleVariable debug_fullbright("debug_fullbright", "0", kConsoleVariableFlagDebug);
ConsoleVariable debug_hall_of_mirrors("debug_hall_of_mirrors", "0", kConsoleVariableFlagDebug);

namespace
{
constexpr double kPi = 3.14159265358979323846;
// A full circle is 2^32 BAM units, so angle sums wrap by unsigned overflow and need no range
// check.
constexpr double kBAMPerRadian = 4294967296.0 / (2 * kPi);
constexpr BAMAngle kClipMargin = 2982616;  // 0.25 degree
constexpr float kEyeMargin = 2;            // the eye stays this far from floor and ceiling
constexpr int kFullEffectTics = 175;       // power effects fade during their last 175 tics
// Tested against the tics left, this bit is set for 8 tics and clear for the next 8: 8 to 15 show,
// 0 to 7 do not.
constexpr int kBlinkBit = 8;               // the blinking of an ending power effect

// DDF power numbers read by the view effects.
constexpr int kPowerInvulnerable = 0;
constexpr int kPowerBerserk = 1;
constexpr int kPowerLightGoggles = 5;
constexpr int kPowerNightVision = 7;

// Looked up once and kept for all later frames.
Image *fuzz_image = nullptr;
float fuzz_scroll = 0;

// atan of a value as a BAMAngle: a negative result turns a full circle up, then truncates.
BAMAngle RadiansToBAM(double radians)
{
    // The shift keeps the cast below in range, since converting a negative double to an unsigned
    // type is undefined.
    if (radians < 0)
        radians += 2 * kPi;
    return static_cast<BAMAngle>(radians * kBAMPerRadian);
}

double BAMToSignedRadians(BAMAngle angle)
{
    // The signed cast maps the upper half of the circle to negative angles: 0xE0000000 becomes -45
    // degrees, not 315.
    return static_cast<int32_t>(angle) * (2 * kPi / 4294967296.0);
}

// ---- RenderWorldView steps -----------------------------------------------------------

void SetSwirlValues()
{
    view_state.swirl_time_ = level_time / 100.0f;
    const int entry = static_cast<int>((level_time / 100.0f + 1.0f / 1024.0f) * 1024.0f);
    // The double remainder keeps the index in 0..1023 even for a negative entry. At level_time 100
    // the entry is 1025, which reads element 1.
    view_state.swirl_sine_ = sine_table[((entry % 1024) + 1024) % 1024];
}

// Returns the base tangent t of the field of view.
float SetFieldOfView(bool full_height)
{
    // The clamp keeps the half angle between 2.5 and 87.5 degrees, where the tangent is positive
    // and finite; SetZoom divides by it.
    float fov = field_of_view.float_value_;
    if (fov < 5)
        fov = 5;
    if (fov > 175)
        fov = 175;
    const float aspect = full_height ? 0.625f : 0.525f;
    // Dividing by 360 rather than 180 takes half the angle. At 90 degrees the tangent is exactly
    // 1; at 120 it is about 1.732, giving a y slope of about 0.909 when the view is not full
    // height.
    const float tangent = AlmostEquals(fov, 90) ? 1.0f : std::tan(fov * kPi / 360.0);
    view_state.y_slope_ = aspect * tangent;
    return tangent;
}

// Needs the y slope that SetFieldOfView has just set: dividing by its tangent leaves the bare
// aspect, which the zoom tangent then scales. A zoom_fov_ of 45 gives a tangent of about 0.414, so
// both slopes shrink to that share of their values at 90 degrees.
void SetZoom(const MapObject *camera, float tangent, float widen)
{
    view_state.zoomed_ = false;
    const Player *const player = camera->player_;
    if (player != nullptr && player->zoom_fov_ > 0)
    {
        view_state.zoomed_ = true;
        const float zoom = std::tan(player->zoom_fov_ * kPi / 360.0);
        view_state.y_slope_ = view_state.y_slope_ * zoom / tangent;
        view_state.x_slope_ = widen * zoom;
    }
    else
    {
        view_state.x_slope_ = widen * tangent;
    }
    view_state.widen_ = widen;
}

// Three cases: a camera without a player looks from nine tenths of its height (45 for a height of
// 50), a player's eye is blended between the last two tics, and otherwise the current tic is used
// as it stands.
void SetEyePosition(const MapObject *camera)
{
    const Player *const player = camera->player_;
    ViewState &v = view_state;
    if (player == nullptr)
    {
        v.x_ = camera->x;
        v.y_ = camera->y;
        v.z_ = camera->z + 9 * camera->height / 10;
        v.angle_ = camera->angle;
        v.vertical_angle_ = camera->vertangle;
        return;
    }
    // At level time 0 the blend is skipped, as it is for an object that does not ask for it or
    // while the view is held.
    if (level_time > 0 && camera->interpolate && !IsViewInterpolationHeld())
    {
        const float f = fractional_tic;
        v.x_ = (1 - f) * camera->old_x + f * camera->x;
        v.y_ = (1 - f) * camera->old_y + f * camera->y;
        // The body's height and the eye's height above it are blended separately, so both a moving
        // body and a changing view height are followed. With f at 0.25, a value going from 100 to
        // 108 gives 102.
        v.z_ = (1 - f) * camera->old_z + f * camera->z + (1 - f) * player->previous_view_z_ +
               f * player->view_z_;
        v.angle_ = BlendAngle(camera->old_angle, camera->angle, f);
        // The map object keeps no previous pitch: the blend from the current one is itself.
        v.vertical_angle_ = camera->vertangle;
        return;
    }
    v.x_ = camera->x;
    v.y_ = camera->y;
    v.z_ = camera->z + player->view_z_;
    v.angle_ = camera->angle;
    v.vertical_angle_ = camera->vertangle;
}

// Zone 0 means no height sector, 1 above its ceiling, 2 between its planes and 3 below its floor.
// An eye exactly on either plane counts as between, and the interpolated plane heights are the
// ones compared.
void SetHeightZone()
{
    ViewState &v = view_state;
    v.height_zone_ = 0;
    const sector_t *const height_sector =
        v.subsector_ != nullptr ? v.subsector_->sector->heightsec : nullptr;
    if (height_sector == nullptr)
        return;
    if (v.z_ > height_sector->i_c_h)
        v.height_zone_ = 1;
    else if (height_sector->i_f_h > v.z_)
        v.height_zone_ = 3;
    else
        v.height_zone_ = 2;
}

// Applies to player cameras only; any other camera keeps the pitch and height SetEyePosition gave
// it.
void ApplyPlayerPitchAndClamp(const MapObject *camera)
{
    const Player *const player = camera->player_;
    if (player == nullptr)
        return;
    ViewState &v = view_state;
    const BAMAngle look = level_game_flags.mouselook_ ? v.vertical_angle_ : 0;
    // kick_offset_ is a slope, so atan makes it an angle. A kick of -1 becomes 315 degrees, and
    // adding that wraps round to 45 degrees less pitch.
    v.vertical_angle_ = look + RadiansToBAM(std::atan(static_cast<double>(player->kick_offset_)));
    const MapObject *const body = player->map_object_ != nullptr ? player->map_object_ : camera;
    // The floor test comes second and so wins where the gap is under 4 units: the eye then sits 2
    // above the floor even if that is nearer the ceiling than the margin.
    if (v.z_ > body->ceilingz - kEyeMargin)
        v.z_ = body->ceilingz - kEyeMargin;
    if (v.z_ < body->floorz + kEyeMargin)
        v.z_ = body->floorz + kEyeMargin;
}

// Must follow the pitch change, because all three axes are built from the final angles.
void SetOrientation()
{
    ViewState &v = view_state;
    const double yaw = v.angle_ * (2 * kPi / 4294967296.0);
    const double pitch = BAMToSignedRadians(v.vertical_angle_);
    const float ca = std::cos(yaw), sa = std::sin(yaw);
    const float cv = std::cos(pitch), sv = std::sin(pitch);
    v.sine_ = sa;
    v.cosine_ = ca;
    const float forward[3] = {ca * cv, sa * cv, sv};
    const float up[3] = {-ca * sv, -sa * sv, cv};
    for (int i = 0; i < 3; i++)
    {
        v.forward_[i] = forward[i];
        v.up_[i] = up[i];
    }
    // The right axis is forward cross up. At yaw and pitch 0, forward is (1, 0, 0), up is (0, 0,
    // 1) and right comes out as (0, -1, 0).
    v.right_[0] = forward[1] * up[2] - forward[2] * up[1];
    v.right_[1] = forward[2] * up[0] - forward[0] * up[2];
    v.right_[2] = forward[0] * up[1] - forward[1] * up[0];

    // The pitch is brought into -180..180 before halving, since half of 350 degrees is not half of
    // -10. The sign is flipped, so looking up gives a negative value.
    double degrees = v.vertical_angle_ * 360.0 / 4294967296.0;
    if (degrees > 180)
        degrees -= 360;
    v.pitch_half_tangent_ = std::tan(-(degrees * kPi / 180.0) / 2);
}

// Finds how far to each side the view reaches on the map, for which it needs both slopes and the
// final pitch.
void SetClipWindow()
{
    ViewState &v = view_state;
    const double pitch = BAMToSignedRadians(v.vertical_angle_);
    // This is the level forward reach of the view's top or bottom edge, whichever is tilted
    // further from the horizon. It shrinks as the pitch grows, so the same x slope covers a wider
    // map angle.
    const double d = std::cos(pitch) - std::sin(std::fabs(pitch)) * v.y_slope_;
    BAMAngle a = 0;
    if (d > 0.01)
        a = RadiansToBAM(std::atan(v.x_slope_ / d));
    // Here that edge is nearly vertical or past it, so the division would blow up or change sign;
    // a fixed wide window is used instead.
    if (d <= 0.01 || a == kBAMAngle180)
    {
        v.clip_scope_ = kBAMAngle180;
        v.clip_left_ = 0x20000000u;
        v.clip_right_ = 0xE0000000u;
        return;
    }
    // The margin widens the window on both sides. For a level view with an x slope of 1, the left
    // is 45.25 degrees, the right 314.75 and the scope 90.5.
    v.clip_left_ = a + kClipMargin;
    v.clip_right_ = 0u - v.clip_left_;
    v.clip_scope_ = 2 * v.clip_left_;
}

// ---- View effects --------------------------------------------------------------------

// The strength of the camera player's power effect: false when no effect shows now.
bool PowerEffectStrength(const Player &player, float *strength)
{
    // With 175 or more tics left the strength is 1. Below that a fade gives left / 175, so 70 tics
    // give 0.4 and 0 tics report no effect.
    const int left = player.effect_left_;
    if (left >= kFullEffectTics)
    {
        *strength = 1;
        return true;
    }
    if (power_fade_out.value_ != 0 || reduce_flash != 0)
    {
        *strength = left / static_cast<float>(kFullEffectTics);
        return *strength > 0;
    }
    // In the clear half of the blink strength is left unwritten, so a caller must initialise it or
    // look at the result first.
    if (left & kBlinkBit)
    {
        *strength = 1;
        return true;
    }
    return false;
}

// Blends from plain white light towards the colourmap's colour: strength 0 leaves 1, and a channel
// of 0.2 at strength 0.5 gives 0.6.
void SetMultipliersFromColourmap(const Colourmap *colourmap, float strength)
{
    float r, g, b;
    GetColourmapRGB(const_cast<Colourmap *>(colourmap), &r, &g, &b);
    view_state.light_red_ = 1 - (1 - r) * strength;
    view_state.light_green_ = 1 - (1 - g) * strength;
    view_state.light_blue_ = 1 - (1 - b) * strength;
}

// Step 5 of the effects: the colourmap of the height sector's side the eye is in.
void SetHeightSectorColourmap(const Player &player)
{
    const MapObject *const body = player.map_object_;
    if (body == nullptr || body->subsector_ == nullptr)
        return;
    const sector_t *const sector = body->subsector_->sector;
    const sector_t *const height_sector = sector->heightsec;
    if (height_sector == nullptr || sector->heightsec_side == nullptr)
        return;
    const side_t *const side = sector->heightsec_side;
    // The plane heights of the current tic are compared here, not the interpolated ones
    // SetHeightZone uses. The chosen colourmap replaces whatever view_colourmap_ held.
    if (view_state.z_ > height_sector->c_h)
        view_state.view_colourmap_ = side->top.boom_colmap;
    else if (view_state.z_ < height_sector->f_h)
        view_state.view_colourmap_ = side->bottom.boom_colmap;
    else
        view_state.view_colourmap_ = side->middle.boom_colmap;
}

}  // namespace

bool IsViewInterpolationHeld()
{
    return console_visible != 0 || paused || menu_active || rts_menu_active;
}

bool IsPlaneInterpolationHeld()
{
    // Time stop and erraticism hold the planes but not the eye, so the view is still blended
    // between tics while they last.
    return IsViewInterpolationHeld() || time_stop_active || erraticism_active;
}

// The order matters: the zoom rescales the field of view, the height zone and region need the eye
// position, and the orientation and clip window need the final pitch. The zone and region are
// found from the eye height before it is clamped to floor and ceiling. The camera must not be
// null.
void SetupViewState(int x, int y, int width, int height, MapObject *camera, bool full_height,
                    float widen)
{
    ViewState &v = view_state;
    v.view_window_ = {x, y, width, height};
    v.camera_ = camera;
    SetSwirlValues();
    const float tangent = SetFieldOfView(full_height);
    SetZoom(camera, tangent, widen);
    SetEyePosition(camera);
    v.subsector_ = camera->subsector_;
    SetHeightZone();
    v.properties_ =
        v.subsector_ != nullptr ? FindRegionPropertiesAtHeight(v.subsector_, v.z_) : nullptr;
    ApplyPlayerPitchAndClamp(camera);
    SetOrientation();
    SetClipWindow();
}

void RenderWorldView(int x, int y, int width, int height, MapObject *camera, bool full_height,
                     float widen)
{
    SetupViewState(x, y, width, height, camera, full_height, widen);
    RenderFrame();
    // Counted after the frame, so the steps see the number of frames drawn before this one.
    view_state.frames_drawn_++;
}

namespace
{
// ---- RenderFrame steps -----------------------------------------------------------------

Player *CameraPlayer()
{
    return view_state.camera_ != nullptr ? view_state.camera_->player_ : nullptr;
}

void ResetPoolsStep()
{
    ResetDrawPools();
}

void ViewEffectsStep()
{
    SetupPlayerViewEffects(CameraPlayer());
}

// The sectors of the active plane movers are drawn between their last two tics.
void PlaneInterpolationStep()
{
    for (plane_move_t *mover : ActivePlanes())
    {
        // A mover may have no sector; there is then nothing to interpolate.
        if (mover->sector != nullptr)
            UpdateSectorInterpolation(mover->sector);
    }
}

void ClearDrawListStep()
{
    // The list is global and outlives the frame, so without this the previous frame's entries
    // would still be in it when the subsectors are drawn.
    draw_list.clear();
}

// Clears the depth of the whole screen, not only of the view's scissor rectangle: nothing
// outside the view reads depth while it is drawn, and GL drivers without a scissored clear
// draw a scissored one as a quad over the view (a software rasteriser then shades every
// pixel of the view once more for it).
void ClearViewDepth()
{
    // The scissor test is switched back on only if it was on before, so the caller's state is
    // kept.
    const bool scissored = render_state->IsEnabledInCache(GL_SCISSOR_TEST);
    if (scissored)
        render_state->Disable(GL_SCISSOR_TEST);
    render_state->Clear(GL_DEPTH_BUFFER_BIT);
    if (scissored)
        render_state->Enable(GL_SCISSOR_TEST);
}

void WorldMatricesStep()
{
    render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
    ClearViewDepth();
    // Depth testing stays on through the sky, walls and planes until WeaponAndOverlaysStep turns
    // it off.
    render_state->Enable(GL_DEPTH_TEST);
}

void BeginSkyStep()
{
    BeginSky();
}

void WalkStep()
{
    WalkBspNode(root_node);
}

// The sky covers the whole view: GL is told to start on it (and on the sky pieces' depth)
// while the walls and planes are still being sent, which lets a threaded software
// rasteriser work beside the main thread instead of after it.
void FinishSkyStep()
{
    FinishSkyUnits();
    DrawSky(1);
    render_state->Flush();
}

void DrawSubsectorsStep()
{
    DrawVisibleSubsectorList(draw_list, false);
}

void MarkMappedLinesStep()
{
    MarkMappedLines();
}

// Expects the view-window 2D matrices on entry for the two effects, then changes to screen
// matrices for the crosshair, which lands on top of the flash.
void Overlays(Player *player)
{
    DrawInvulnerabilityOverlay(player);
    DrawPaletteFlashOverlay(player);
    render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
    DrawCrosshair(player);
}

// A normal weapon model is drawn before the sprites and overlays, so flashes tint it; a
// render_invert_ model is drawn after them and stays on top. The overlays are drawn even when no
// weapon is ready.
void WeaponAndOverlaysStep()
{
    Player *const player = CameraPlayer();
    if (player == nullptr)
        return;
    const int slot = player->ready_weapon_;
    const State *const state = player->psprites_[0].state;
    const bool is_model = state != nullptr && (state->flags & kStateFlagModel) != 0;
    // The slot is checked against both ends of the array because ready_weapon_ can be negative
    // when no weapon is held.
    const WeaponDefinition *const weapon =
        slot >= 0 && slot < kMaximumWeapons ? player->weapons_[slot].info : nullptr;
    const bool invert = is_model && weapon != nullptr && weapon->render_invert_;

    if (slot >= 0 && is_model && !invert)
    {
        render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
        // With the world's depth gone, a wall close to the eye cannot hide parts of the weapon,
        // while the model's own parts still sort by depth.
        ClearViewDepth();
        DrawWeaponModel(player);
    }
    render_backend->SetupMatrices(kMatrixSetupViewWindow2D, false);
    render_state->Disable(GL_DEPTH_TEST);
    if (slot >= 0 && state != nullptr)
        DrawPlayerSprites(player);
    Overlays(player);
    if (slot >= 0 && invert)
    {
        render_backend->SetupMatrices(kMatrixSetupWorldSolid, false);
        // The 2D drawing above turned depth testing off, and the model needs it again.
        render_state->Enable(GL_DEPTH_TEST);
        ClearViewDepth();
        DrawWeaponModel(player);
        render_state->Disable(GL_DEPTH_TEST);
        // Leaves the same matrices and depth state as the path without an inverted weapon.
        render_backend->SetupMatrices(kMatrixSetupScreen2D, false);
    }
}

// A step takes no arguments and returns nothing, so steps hand data on through globals such as
// view_state and draw_list.
struct FrameStep
{
    const char *name;
    void (*run)();
};

// The order of a frame: the walk, the drawing and the 2D overlays rely on it.
const FrameStep kFrameSteps[] = {
    {"PrepareFuzzMap", PrepareFuzzMap},
    {"ResetDrawPools", ResetPoolsStep},
    {"ClearOcclusion", ClearOcclusion},
    {"SetupPlayerViewEffects", ViewEffectsStep},
    {"UpdateSectorInterpolation", PlaneInterpolationStep},
    {"EmptyDrawList", ClearDrawListStep},
    {"SetupWorldMatrices", WorldMatricesStep},
    {"BeginSky", BeginSkyStep},
    {"WalkBspNode", WalkStep},
    {"DrawSky", FinishSkyStep},
    {"DrawVisibleSubsectorList", DrawSubsectorsStep},
    {"MarkMappedLines", MarkMappedLinesStep},
    {"WeaponAndOverlays", WeaponAndOverlaysStep},
};
}  // namespace

// Relies on view_state having been filled by SetupViewState, since no step sets the camera or the
// slopes.
void RenderFrame()
{
    for (const FrameStep &step : kFrameSteps)
        step.run();
}

void ResetRenderFrameCount()
{
    view_state.frames_drawn_ = 0;
}

void ResetRendererForLevel()
{
    ResetSkyState();
    ClearMappedLines();
}

void UpdateSectorInterpolation(sector_t *sector)
{
    // While held, the planes snap to their current heights.
    if (IsPlaneInterpolationHeld())
    {
        sector->i_f_h = sector->f_h;
        sector->i_c_h = sector->c_h;
        return;
    }
    const float f = fractional_tic;
    // A plane at rest keeps its exact height, which the blend could miss by a rounding error. One
    // moving from 0 to 8 is at 4 when f is 0.5. Floor and ceiling are judged separately, as one
    // may move alone.
    sector->i_f_h = AlmostEquals(sector->f_h, sector->o_f_h)
                        ? sector->f_h
                        : (1 - f) * sector->o_f_h + f * sector->f_h;
    sector->i_c_h = AlmostEquals(sector->c_h, sector->o_c_h)
                        ? sector->c_h
                        : (1 - f) * sector->o_c_h + f * sector->c_h;
}

// Resets the effects first, so nothing carries over from the last frame, then lets the first
// matching power decide: invulnerability, night vision, light goggles, berserk.
void SetupPlayerViewEffects(const Player *player)
{
    ViewState &v = view_state;
    v.view_colourmap_ = nullptr;
    v.light_red_ = v.light_green_ = v.light_blue_ = 1.0f;
    if (debug_fullbright.value_ != 0)
        v.view_extra_light_ = 255;
    else if (player != nullptr)
        v.view_extra_light_ = player->extra_light_ * extra_light_step.value_;
    else
        v.view_extra_light_ = 0;
    if (player == nullptr)
        return;

    float strength = 0;
    if (PowerEffectStrength(*player, &strength))
    {
        const bool fullbright = debug_fullbright.value_ != 0;
        // Runs only in the set half of the blink bit, even while the effect is at full length.
        // With invuln_fx at 1 the colourmap does the inverting; otherwise the light is only dimmed
        // to 0.9 and DrawInvulnerabilityOverlay inverts the finished view.
        if (player->powers_[kPowerInvulnerable] > 0 && (player->effect_left_ & kBlinkBit) &&
            reduce_flash == 0)
        {
            if (invuln_fx == 1)
                v.view_colourmap_ = player->effect_colourmap_;
            else
                v.light_red_ = v.light_green_ = v.light_blue_ = 0.9f;
            v.view_extra_light_ = 255;
            return;
        }
        if (player->powers_[kPowerNightVision] > 0 && player->effect_colourmap_ != nullptr)
        {
            // Under debug_fullbright this branch does nothing but still keeps the goggles and
            // berserk branches from running; the height sector colourmap is then applied.
            if (!fullbright)
            {
                SetMultipliersFromColourmap(player->effect_colourmap_, strength);
                v.view_extra_light_ = static_cast<int>(strength * 255);
                return;
            }
        }
        else if (player->powers_[kPowerLightGoggles] > 0 && !fullbright)
        {
            v.view_extra_light_ = static_cast<int>(strength * 255);
            return;
        }
        else if (player->powers_[kPowerBerserk] > 0 && player->effect_colourmap_ != nullptr &&
                 !fullbright)
        {
            // Unlike the powers above, berserk does not return, so it tints the light and still
            // gets the height sector's colourmap.
            SetMultipliersFromColourmap(player->effect_colourmap_, strength);
        }
    }
    SetHeightSectorColourmap(*player);
}

namespace
{
// One untextured quad in one batch, in screen pixels, no fog.
void DrawOverlayQuad(float x1, float y1, float x2, float y2, PackedColour colour, int blending)
{
    StartUnitBatch(false);
    UnitVertex *const vertex = BeginRenderUnit(GL_QUADS, 4, GL_MODULATE, 0, 0, 0, 0, blending);
    // The corners run round the edge of the quad, as GL_QUADS needs; a zigzag order would fold it
    // into a bow tie.
    const float corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    for (int i = 0; i < 4; i++)
    {
        vertex[i] = UnitVertex{};
        vertex[i].rgba = colour;
        vertex[i].position[0] = corners[i][0];
        vertex[i].position[1] = corners[i][1];
    }
    EndRenderUnit(4);
    FinishUnitBatch();
}

void DrawViewWindowThinBox(PackedColour colour, int blending)
{
    const ViewWindow &w = view_state.view_window_;
    DrawThinBox(w.x, w.y, w.x + w.width, w.y + w.height, colour, 25, blending);
}

// Red goes in the top byte and alpha in the lowest, so opaque red is 0xFF0000FF. Each channel must
// be within 0..255, or its bits spill into its neighbours.
PackedColour PackColour(int r, int g, int b, int a)
{
    return (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) |
           (static_cast<uint32_t>(b) << 8) | static_cast<uint32_t>(a);
}
}  // namespace

void DrawInvulnerabilityOverlay(const Player *player)
{
    if (player == nullptr)
        return;
    float strength = 0;
    if (!PowerEffectStrength(*player, &strength))
        return;
    if (player->powers_[kPowerInvulnerable] <= 0 || player->effect_colourmap_ == nullptr)
        return;
    // Without reduce_flash the overlay follows the same blink bit as SetupPlayerViewEffects; with
    // it the overlay stays on steadily and no flicker is drawn.
    if (!(player->effect_left_ & kBlinkBit) && reduce_flash == 0)
        return;
    if (reduce_flash == 0)
    {
        if (invuln_fx == 1)
            return;  // the textured form is the view colourmap
        const ViewWindow &w = view_state.view_window_;
        DrawOverlayQuad(w.x, w.y, w.x + w.width, w.y + w.height, 0xFFFFFFFFu,
                        kBlendingInvert | kBlendingNoFog);
        return;
    }
    const float saved_alpha = GetDrawAlpha();
    SetDrawAlpha(0);
    PackedColour colour = 0x7F7F7FFFu;
    // The grey follows the strength from 255 at 175 tics down to 128 at 88 tics, then holds at
    // 0x7F, which is 127, until the effect ends.
    if (strength > 0.5f)
    {
        const int grey = static_cast<int>(strength * 255);
        colour = PackColour(grey, grey, grey, 255);
    }
    DrawViewWindowThinBox(colour, kBlendingInvert);
    SetDrawAlpha(saved_alpha);
}

// Draws at most one tint: the night vision colour when that applies, otherwise the damage flash.
void DrawPaletteFlashOverlay(const Player *player)
{
    if (player == nullptr)
        return;
    const float saved_alpha = GetDrawAlpha();
    float strength = 0;
    const bool effect = PowerEffectStrength(*player, &strength);
    bool use_tint = false;
    if (effect)
    {
        if (player->powers_[kPowerInvulnerable] > 0 && player->effect_colourmap_ != nullptr)
        {
            // No flash is laid over the view while the invulnerability effect is showing. In the
            // clear half of the blink, the night vision tint or damage flash gets its turn.
            if ((player->effect_left_ & kBlinkBit) || reduce_flash != 0)
                return;
            use_tint = player->powers_[kPowerNightVision] > 0;
        }
        else
        {
            use_tint =
                player->powers_[kPowerNightVision] > 0 && player->effect_colourmap_ != nullptr;
        }
    }

    PackedColour colour;
    float alpha_fraction;
    if (use_tint)
    {
        float r, g, b;
        GetColourmapRGB(const_cast<Colourmap *>(player->effect_colourmap_), &r, &g, &b);
        // At full strength the night vision tint covers a fifth of the view's colour, an alpha of
        // 51, and it fades with the effect.
        alpha_fraction = strength * 0.2f;
        colour = PackColour(static_cast<int>(r * 255), static_cast<int>(g * 255),
                            static_cast<int>(b * 255), static_cast<int>(alpha_fraction * 255));
    }
    else
    {
        uint8_t rgb[3] = {0, 0, 0};
        GetPaletteEffectTint(global_palette.black, rgb, player->damage_colour_,
                             static_cast<float>(player->damage_count_));
        int most = rgb[0] > rgb[1] ? rgb[0] : rgb[1];
        most = rgb[2] > most ? rgb[2] : most;
        // No tint means nothing to draw, and returning here also prevents the division by zero
        // below.
        if (most == 0)
            return;
        // The strongest channel becomes the alpha and the colour is scaled up to full brightness:
        // (100, 50, 0) gives (255, 127, 0) with alpha 100. The cap of 200 keeps the view visible
        // through the heaviest flash.
        const int capped = most > 200 ? 200 : most;
        alpha_fraction = capped / 255.0f;
        colour = PackColour(rgb[0] * 255 / most, rgb[1] * 255 / most, rgb[2] * 255 / most, capped);
    }

    if (reduce_flash == 0)
    {
        SetDrawAlpha(saved_alpha);
        // Covers the whole screen, while the reduce_flash form below keeps to the view window.
        DrawOverlayQuad(0, 0, screenwidth, screenheight, colour, kBlendingAlpha | kBlendingNoFog);
        return;
    }
    SetDrawAlpha(alpha_fraction);
    // The colour's own alpha is set to full because the strength is already carried by the draw
    // alpha, which is restored afterwards.
    DrawViewWindowThinBox(colour | 0xFF, 0);
    SetDrawAlpha(saved_alpha);
}

void PrepareFuzzMap()
{
    if (fuzz_image == nullptr)
    {
        fuzz_image = ImageLookup("FUZZ_MAP", kImageKindTexture,
                                 kLookupNullIfMissing | kLookupOnlyOwnContainer);
        if (fuzz_image == nullptr)
            ExitWithError("Cannot find essential image: FUZZ_MAP\n");
    }
    // Moves 3/256 of a texture each HUD tic and wraps after 4 whole repeats, so a repeating
    // pattern does not jump. HUD tic 100 gives 300 / 256, about 1.17.
    fuzz_scroll = ((hud_draw_state.hud_tic_ * 3) % 1024) / 256.0f;
}

Image *FuzzMapImage()
{
    return fuzz_image;
}

// Ties the pattern to the object's blended map position, one repeat per 520 units. fmod drops
// whole repeats, so x = 1300 adds 0.5 rather than 2.5 and the coordinates stay small. The scroll
// goes into the second coordinate only.
void AddFuzzTextureOffset(float *uv, const MapObject *object)
{
    const float f = fractional_tic;
    uv[0] += std::fmod(((1 - f) * object->old_x + f * object->x) / 520.0f, 1.0f);
    uv[1] += std::fmod(((1 - f) * object->old_y + f * object->y) / 520.0f, 1.0f) + fuzz_scroll;
}

float FuzzScroll()
{
    return fuzz_scroll;
}
