/*
 * Turns a map object or the view player's ready weapon into one call of a model renderer. Both
 * paths look up the model entry by the state's sprite, choose two frames and a blend, and pass
 * these on with a position, bias and rotation. The entry's md2_model_ decides the renderer: when
 * it is null, mdl_model_ is drawn and no skin is passed. Objects are also sorted into a solid and
 * a non-solid pass, while the weapon is drawn in a single call. Interpolated positions and blends
 * both use the shared fractional_tic.
 */
#include "morv/render/model_things.h"
#include "morv/render/mirrors.h"

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "ddf/weapon.h"
#include "kri/message.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/data/model_table.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/render/draw_pools.h"
#include "morv/render/md2_models.h"
#include "morv/render/mdl_models.h"
#include "morv/render/weapon_sprites.h"
#include "morv/render/world_view.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/world/map_object.h"

namespace
{

// The entry's skin for a model skin number; null outside 0..9 or where none was found.
Image *EntrySkin(const ModelEntry *entry, int skin_number)
{
    if (skin_number < 0 || skin_number >= kMaximumModelSkins)
        return nullptr;
    // A slot in range can still be null, so both callers replace a null result with the dummy skin
    // before drawing an MD2 model.
    return entry->skins_[skin_number];
}

// Frames 1 and 2 and the blend of a model state: the previous model frame into the state's,
// or the state's frame alone when there was none.
void ModelFrames(int previous_frame, const State *state, int tics_left, bool interpolating,
                 int *frame1, int *frame2, float *blend)
{
    *frame2 = state->frame;
    // A negative previous frame means there is nothing to blend from. Otherwise, a previous frame
    // 3 and a state frame 4 give the pair 3 and 4.
    if (previous_frame < 0)
    {
        *frame1 = state->frame;
        *blend = 0;
        return;
    }
    *frame1 = previous_frame;
    *blend = ModelFrameBlend(state->tics, tics_left, interpolating, fractional_tic);
}

// A non-null result also proves that ready_weapon_ is a valid slot, which DrawWeaponModel relies
// on when it indexes weapons_ for the skin.
const WeaponDefinition *ReadyWeaponOf(const Player *player)
{
    const int slot = player->ready_weapon_;
    if (slot < 0 || slot >= kMaximumWeapons)
        return nullptr;
    return player->weapons_[slot].info;
}

}  // namespace

// A result equal to the argument means the object was drawn in this pass. A fuzzy object offered
// with solid true returns false undrawn; offered with false, it is drawn and again returns false.
bool DrawModelThing(DrawThing *thing, bool solid)
{
    MapObject *mo = thing->map_object;
    ModelEntry *md = FindOrLoadModel(mo->state_->sprite);
    KRI_ASSERT(md);
    // The skin is fetched before the pass is decided because its opacity takes part in that
    // decision. It stays null for an MDL or a missing skin, and then opacity has no say.
    Image *skin = md->md2_model_ != nullptr ? EntrySkin(md, mo->model_skin) : nullptr;
    // One failed condition is enough to move the object to the non-solid pass: a visibility of
    // 0.98 does so even with an opaque skin.
    const bool is_solid = (mo->flags & kMapObjectFlagFuzzy) == 0 && mo->visibility >= 0.99f &&
                          (skin == nullptr || skin->opacity_ != kOpacityComplex) &&
                          (mo->hyperflags & kHyperFlagNoZBuffer) == 0;
    if (is_solid != solid)
        return is_solid;
    if (skin == nullptr)
        skin = GetDummySkinImage();
    // The bob is added first, so the mirror transformation applies to the height actually shown.
    const float z = draw_mirror_set.TransformedHeight(thing->z + thing->bob_offset);

    int frame1, frame2;
    float blend;
    const bool interpolating = mo->interpolate && !IsViewInterpolationHeld() && !erraticism_active;
    ModelFrames(mo->model_last_frame, mo->state_, mo->tics, interpolating, &frame1, &frame2,
                &blend);
    const MapObjectDefinition *info = mo->info_;
    const float bias = info != nullptr ? info->model_bias_ : 0;
    const BAMAngle rotation = info != nullptr ? info->model_rotate_ : 0;
    // Counted after the pass test, so an object offered to both passes is counted only in the one
    // that draws it.
    frame_statistics.draw_things++;
    if (md->md2_model_ != nullptr)
        MD2RenderModel(md->md2_model_, skin, false, frame1, frame2, blend, thing->x, thing->y, z,
                       mo, thing->properties, mo->model_scale, mo->model_aspect, bias, rotation);
    else
        MDLRenderModel(md->mdl_model_, false, frame1, frame2, blend, thing->x, thing->y, z, mo,
                       thing->properties, mo->model_scale, mo->model_aspect, bias, rotation);
    return solid;
}

void DrawWeaponModel(Player *player)
{
    const WeaponDefinition *weapon = ReadyWeaponOf(player);
    const pspdef_t &psp = player->psprites_[0];
    // A weapon whose zoom_state_ is not above 0 stays visible while zoomed.
    if (view_state.zoomed_ && weapon != nullptr && weapon->zoom_state_ > 0)
        return;
    // These tests must precede the model lookup and the drawing, which use the state, the weapon
    // and the map object without further checks.
    if (psp.state == nullptr || (psp.state->flags & kStateFlagModel) == 0 || weapon == nullptr ||
        player->map_object_ == nullptr)
        return;

    ModelEntry *md = FindOrLoadModel(psp.state->sprite);
    Image *skin = nullptr;
    if (md->md2_model_ != nullptr)
    {
        skin = EntrySkin(md, player->weapons_[player->ready_weapon_].model_skin);
        if (skin == nullptr)
            skin = GetDummySkinImage();
    }

    const bool interpolating = !IsPlaneInterpolationHeld();
    // While interpolation is held, the current offsets are used as they are. Otherwise an old_sx
    // of 0, an sx of 8 and a fractional_tic of 0.25 give 2.
    float sx = psp.sx, sy = psp.sy;
    if (interpolating)
    {
        sx = psp.old_sx + (psp.sx - psp.old_sx) * fractional_tic;
        sy = psp.old_sy + (psp.sy - psp.old_sy) * fractional_tic;
    }
    const ViewState &v = view_state;
    float position[3];
    for (int axis = 0; axis < 3; axis++)
    {
        const float eye = axis == 0 ? v.x_ : (axis == 1 ? v.y_ : v.z_);
        // The screen offsets become shifts along the view's own axes: an sx of 8 moves the weapon
        // 1 unit right, and an sy of 10 moves it 1 unit down, since sy is subtracted along up.
        position[axis] = eye + v.right_[axis] * (sx * 0.125f) - v.up_[axis] * (sy / 10.0f) +
                         v.forward_[axis] * weapon->model_forward_ +
                         v.right_[axis] * weapon->model_side_;
    }

    // The weapon state machine keeps the frame of the model state the weapon left when the
    // new one shows the same model: the drawing blends from it.
    int frame1, frame2;
    float blend;
    ModelFrames(player->weapon_last_frame_, psp.state, psp.tics, interpolating, &frame1, &frame2,
                &blend);
    // The two vertical adjustments are scaled together, while model_bias_ is added unscaled:
    // adjustments totalling 10 with a bias of 2 give 4.
    const float bias = (UniversalYAdjust() + weapon->y_adjust_) / 5.0f + weapon->model_bias_;
    // The weapon is drawn at scale 1 and with the view's properties_, where an object brings its
    // own model_scale and its record's properties.
    if (md->md2_model_ != nullptr)
        MD2RenderModel(md->md2_model_, skin, true, frame1, frame2, blend, position[0], position[1],
                       position[2], player->map_object_, v.properties_, 1.0f, weapon->model_aspect_,
                       bias, weapon->model_rotate_);
    else
        MDLRenderModel(md->mdl_model_, true, frame1, frame2, blend, position[0], position[1],
                       position[2], player->map_object_, v.properties_, 1.0f, weapon->model_aspect_,
                       bias, weapon->model_rotate_);
}
