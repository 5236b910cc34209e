// Things in the view: collecting, sorting and drawing the map objects as sprites.

#include "morv/render/mirrors.h"
#include "morv/render/things.h"

#include <cmath>
#include <cstdint>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/argument_list.h"
#include "morv/core/gl/render_units.h"
#include "morv/core/settings.h"
#include "morv/core/view_state.h"
#include "morv/core/window.h"
#include "morv/data/model_table.h"
#include "morv/images/image_animations.h"
#include "morv/images/image_lookup.h"
#include "morv/images/image_records.h"
#include "morv/images/sprite_table.h"
#include "morv/images/texture_cache.h"
#include "morv/render/colourmap_shader.h"
#include "morv/render/draw_pools.h"
#include "morv/render/light_walks.h"
#include "morv/render/lit_quad.h"
#include "morv/render/model_things.h"
#include "morv/render/surface_lighting.h"
#include "morv/render/walls.h"
#include "morv/render/world_view.h"
#include "morv/rules/level_ticker.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"

namespace
{
// Turns map objects into DrawThing records during the BSP walk, and those records into quads when
// their slice is drawn. CollectThing places an object between tics, moves it into the space of the
// active mirrors, culls it, picks its image and links the record to one slice. Later DrawOneThing
// settles the pass, has ComputeThingExtent fill in the record's heights and corner offsets, and
// then lights and emits the quad. Positions in a record are already mirrored and its mirror scales
// are stored with it, so drawing does not consult walk_mirror_set. Both halves read view_state,
// which has to describe the same view for both.
constexpr double kRadiansPerBAM = 2 * 3.14159265358979323846 / 4294967296.0;
// A full turn is 2^32 and this step is 2^26, so one bob cycle takes 64 tics.
constexpr BAMAngle kBobPhasePerTic = 0x4000000;
// In map units above and below the rest position, whatever the object's height.
constexpr float kHoverAmplitude = 4;
constexpr float kLightReach = 32;  // dynamic lights this far beyond the radius light a thing

// The product is formed in double, which holds all 32 bits of the angle; float would round it
// first. 0x40000000 is a quarter turn and gives 1.
float SineOf(BAMAngle angle)
{
    return static_cast<float>(std::sin(angle * kRadiansPerBAM));
}

// Things are drawn where they were this tic when the eye is (console, pause, menus) and also
// while the level stands still for erraticism.
bool IsThingInterpolationHeld()
{
    return IsViewInterpolationHeld() || erraticism_active;
}

// Gates the bob alone: while it is true BobOffset hands back the stored offset, so bobbing objects
// freeze in place.
bool IsTimeStanding()
{
    return time_stop_active || erraticism_active;
}

// A per-object value fixed for its lifetime: its storage address, folded.
uint32_t BobKey(const MapObject *mo)
{
    // The shift copies low address bits to the top, where they weigh most in a BAM angle. Two
    // addresses differing in bit 8 would be almost in step by themselves; after the fold they also
    // differ in bit 27, a 32nd of a turn.
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mo));
    return address ^ (address << 19);
}

bool SpriteKludge()
{
    // Looked up on the first call and kept for the rest of the run.
    static const bool present = FindArgument("spritekludge") > 0;
    return present;
}

// The interpolated position and floor height of the object this frame.
void ThingPosition(const MapObject *mo, bool interpolating, float *x, float *y, float *z,
                   float *floor_height)
{
    // The share of the current tic that has passed: 0 gives the old values, 1 the new ones.
    const float f = fractional_tic;
    *x = mo->x;
    *y = mo->y;
    *z = mo->z;
    *floor_height = mo->floorz;
    // Blended apart from the position, since the stepped movement below has no floor height of its
    // own.
    if (interpolating)
        *floor_height = mo->old_floorz * (1 - f) + mo->floorz * f;
    // A movement spread over several steps takes precedence over the plain old-to-new blend, and
    // advances by whole steps even while interpolation is held.
    if (mo->interpolation_number > 0)
    {
        // At position 2 of 4 steps and half way through the tic, v is (2 - 1 + 0.5) / 4 = 0.375;
        // without interpolation it is 0.25.
        const float v = (mo->interpolation_position - 1 + (interpolating ? f : 0)) /
                        static_cast<float>(mo->interpolation_number);
        *x = mo->interpolation_from[0] * (1 - v) + mo->x * v;
        *y = mo->interpolation_from[1] * (1 - v) + mo->y * v;
        *z = mo->interpolation_from[2] * (1 - v) + mo->z * v;
    }
    else if (interpolating)
    {
        *x = mo->old_x * (1 - f) + mo->x * f;
        *y = mo->old_y * (1 - f) + mo->y * f;
        *z = mo->old_z * (1 - f) + mo->z * f;
    }
}

// The offset the object bobs by this frame, stored in the object (time standing still
// reuses the stored one).
float BobOffset(MapObject *mo, bool hovers, float bob_depth)
{
    if (IsTimeStanding())
        return mo->bob_offset;
    // Unsigned overflow is wanted here: the phase wraps at a full turn, so a long level time does
    // no harm. The key shifts objects against one another.
    const BAMAngle phase = BobKey(mo) + static_cast<BAMAngle>(level_time) * kBobPhasePerTic;
    float offset = SineOf(phase);
    // A hovering object swings by 4 units. Otherwise the floor decides: bob_depth 0.25 and height
    // 56 give 7 units either way.
    offset *= hovers ? kHoverAmplitude : bob_depth * mo->height * 0.5f;
    mo->bob_offset = offset;
    return offset;
}

// The image of the frame for a viewer at the view point, and its flip flag.
const Image *ChooseSpriteImage(const MapObject *mo, bool interpolating, float x, float y,
                               bool *flip)
{
    *flip = false;
    // An unknown frame still yields an image, the dummy, so callers need no null check.
    const SpriteFrameRecord *frame = LookupSpriteFrame(mo->state_->sprite, mo->state_->frame);
    if (frame == nullptr)
        return GetDummySpriteImage();
    // A frame with fewer than 8 rotations shows slot 0 from all sides.
    int slot = 0;
    if (frame->rotations_ >= 8)
    {
        // Blended by the same fraction as the position, so that turning is as smooth as moving.
        const BAMAngle angle =
            interpolating ? BlendAngle(mo->old_angle, mo->angle, fractional_tic) : mo->angle;
        // The active mirrors carry the angle, innermost first: a portal subtracts its angle,
        // a mirror reflects it; an odd count of mirrors negates rel and inverts the flip.
        BAMAngle rel = AngleFromPoints(view_state.x_, view_state.y_, x, y) -
                       walk_mirror_set.TransformAngle(angle) + kBAMAngle180;
        // Modulo a full turn, a quarter turn becomes three quarters: with 8 rotations slot 2 turns
        // into slot 6, the opposite side.
        if (walk_mirror_set.IsReflective())
            rel = 0u - rel;
        slot = SpriteRotationSlot(rel, frame->rotations_);
    }
    // A frame may lack single rotations. The flip flag is read after this check, so the dummy
    // image stays unflipped.
    const Image *image = frame->images_[slot];
    if (image == nullptr)
        return GetDummySpriteImage();
    *flip = frame->flip_[slot];
    // Frames without rotations keep their own flag even in a mirror.
    if (frame->rotations_ >= 8 && walk_mirror_set.IsReflective())
        *flip = !*flip;
    return image;
}

// The translucent records of a slice threaded far to near through render_next; returns the
// farthest.
DrawThing *SortByDepth(DrawThing *list)
{
    // Inserts the records into an unbalanced binary tree and keeps a doubly linked list in step
    // with it, so no walk of the tree is needed at the end. The list must not be empty. Depths 10,
    // 30, 20 thread as 30, then 20, then 10.
    DrawThing *root = list;
    root->render_left = root->render_right = nullptr;
    root->render_previous = root->render_next = nullptr;
    DrawThing *head = root;
    for (DrawThing *thing = list->next; thing != nullptr; thing = thing->next)
    {
        // Links are cleared for each record as it is inserted, so a slice can be sorted again
        // without following links of an earlier sort.
        thing->render_left = thing->render_right = nullptr;
        DrawThing *node = root;
        for (;;)
        {
            // Negative when the new record is farther than the node, which puts it to the left and
            // earlier in the drawing order.
            float q = node->depth - thing->depth;
            // Nearly equal depths are decided by the object's address. Left to rounding or list
            // order, overlapping sprites could swap from frame to frame and flicker.
            if (AlmostEquals(node->depth, thing->depth))
                q = node->map_object < thing->map_object   ? -1.0f
                    : node->map_object > thing->map_object ? 1.0f
                                                           : 0.0f;
            // A difference of exactly zero goes right, after the node.
            DrawThing **side = q < 0 ? &node->render_left : &node->render_right;
            if (*side != nullptr)
            {
                node = *side;
                continue;
            }
            *side = thing;
            // A new left leaf comes directly before its parent in sorted order, and a new right
            // leaf directly after it, so linking it next to the node is enough.
            if (q < 0)
            {
                // Just before the node.
                thing->render_next = node;
                thing->render_previous = node->render_previous;
                // A node without a predecessor was the farthest so far; the new record takes over
                // as head.
                if (node->render_previous != nullptr)
                    node->render_previous->render_next = thing;
                else
                    head = thing;
                node->render_previous = thing;
            }
            else
            {
                thing->render_previous = node;
                thing->render_next = node->render_next;
                if (node->render_next != nullptr)
                    node->render_next->render_previous = thing;
                node->render_next = thing;
            }
            break;
        }
    }
    return head;
}

// ---- Drawing a sprite --------------------------------------------------------------------

struct SpriteCorners
{
    // Its light entries are filled by the callback, one for each corner.
    LitQuad *quad;
    // Its own dynamic light is left out.
    const MapObject *owner;
};

// Callback for both the dynamic light walk and the sector glow walk of DrawOneThing; data is a
// SpriteCorners that lives on the caller's stack for the length of the walk.
void AddLightToCorners(MapObject *light, void *data)
{
    SpriteCorners *corners = static_cast<SpriteCorners *>(data);
    if (light == corners->owner || light->dynamic_light_.shader == nullptr)
        return;
    // Sampling at the corners lets a nearby light grade across the sprite instead of tinting it
    // evenly.
    for (int i = 0; i < 4; i++)
    {
        const float *p = corners->quad->vertices[i].position;
        light->dynamic_light_.shader->SampleAtPoint(&corners->quad->light[i], p[0], p[1], p[2]);
    }
}

// Bottom and top of the quad by the definition's alignment, before bob and floor clip.
void VerticalExtent(const DrawThing *thing, const MapObject *mo, const Image *image, float *bottom,
                    float *top)
{
    // An image 64 high with scale 1 on an object of scale 1.5 gives 96; a mirror's z scale shrinks
    // or stretches that further.
    const float h = image->height_ * image->scale_y_ * mo->scale * thing->mirror_z_scale;
    const float oy = image->offset_y_ * image->scale_y_ * mo->scale * thing->mirror_z_scale;
    // An object without a definition is treated as bottom aligned.
    switch (mo->info_ != nullptr ? mo->info_->sprite_y_align_ : kSpriteYAlignBottom)
    {
        // Hangs the image from the top of the object's body, so a taller image reaches further
        // down.
        case kSpriteYAlignTop:
            *top = thing->z + mo->height + oy;
            *bottom = *top - h;
            break;
        case kSpriteYAlignMiddle:
        {
            const float centre = thing->z + mo->height * 0.5f + oy;
            *top = centre + h * 0.5f;
            *bottom = centre - h * 0.5f;
            break;
        }
        // With z 0, an offset of 4 and a height of 64 the quad runs from 4 to 68 before the bob.
        default:
            *bottom = thing->z + oy;
            *top = *bottom + h;
            break;
    }
    *bottom += thing->bob_offset;
    *top += thing->bob_offset;
}

// Tells ComputeThingExtent whether a quad reaching under the floor may be raised; false leaves it
// where it is.
bool IsFloorClipped(const DrawThing *thing, const MapObject *mo)
{
    if (mo->flags & kMapObjectFlagFuzzy)
        return false;
    if ((mo->hyperflags & kHyperFlagHover) && thing->sink_depth != 0)
        return false;
    // A sunken thing is meant to stand partly below the floor, and raising it would undo the
    // sinking.
    if ((mo->hyperflags & kHyperFlagFloorClip) || thing->sink_depth > 0)
        return false;
    // Looks at the definition's flags, not the object's current ones.
    if (mo->info_ != nullptr && (mo->info_->flags_ & kMapObjectFlagMissile))
        return false;
    return !SpriteKludge();
}

// Expects a quad with positions and first texture coordinates already set, and adds the second set
// for the fuzz map before emitting it.
void DrawFuzzySprite(const DrawThing *thing, const MapObject *mo, LitQuad *quad)
{
    const float distance = EstimateDistance3D(thing->x - view_state.x_, thing->y - view_state.y_,
                                              thing->z - view_state.z_);
    // The fuzz scale shrinks with distance and is held to the range 20 to 700: 0.04 when near,
    // about 0.00114 when far. The near limit also replaces the infinite result of a distance of 0.
    float k = 0.8f / distance;
    if (distance < 20)
        k = 0.04f;
    else if (distance > 700)
        k = 0.8f / 700;
    for (int i = 0; i < 4; i++)
    {
        UnitVertex &vertex = quad->vertices[i];
        vertex.rgba = 0x000000FF;
        // Follows the corner order of DrawOneThing: 0 and 1 are the left side, 1 and 2 the top.
        // The object's size counts here, not the image's: radius 16 and height 56 at distance 100
        // give 0.256 by 0.448.
        const float s = i < 2 ? 0 : 2 * mo->radius;
        const float t = (i == 1 || i == 2) ? mo->height : 0;
        vertex.texture_coordinates[1][0] = s * k;
        vertex.texture_coordinates[1][1] = t * k;
        AddFuzzTextureOffset(vertex.texture_coordinates[1], mo);
    }
    quad->fuzz_texture = GetImageTexture(FuzzMapImage());
    EmitFuzzyQuad(quad);
}
}  // namespace

// Alpha or a missing depth buffer puts a sprite in the translucent pass. Visibility 1 with a
// simple image is solid; visibility 0.5 adds kBlendingAlpha and is not.
int ThingSpriteBlending(const MapObject *mo, const Image *image, bool *in_solid)
{
    const float visibility = mo->visibility;
    int blending = kBlendingLess;
    if (visibility < 0.11f || image->opacity_ == kOpacityComplex)
        blending = kBlendingMasked | kBlendingAlpha;
    else if (visibility < 0.99f)
        blending = kBlendingLess | kBlendingAlpha;
    const bool fuzzy = (mo->flags & kMapObjectFlagFuzzy) != 0;
    // Checked before fuzzy, so an object with both flags keeps its no-depth bit. Even a fully
    // visible one leaves the solid pass.
    if (mo->hyperflags & kHyperFlagNoZBuffer)
    {
        blending |= kBlendingNoZBuffer;
        if (fuzzy)
            blending |= kBlendingAlpha;
        *in_solid = false;
    }
    else if (fuzzy)
    {
        // Replaces the choice made from visibility altogether.
        blending = kBlendingMasked | kBlendingAlpha;
        *in_solid = false;
    }
    else
    {
        *in_solid = (blending & (kBlendingAlpha | kBlendingNoZBuffer)) == 0;
    }
    return blending;
}

// Works from the record's position, image and mirror scales and writes back bottom, top and the
// four corner offsets, which DrawOneThing reads right afterwards.
bool ComputeThingExtent(DrawThing *thing)
{
    const MapObject *mo = thing->map_object;
    const Image *image = thing->image;
    // Horizontal extent.
    const float w2 = image->width_ * image->scale_x_ * 0.5f;
    // A flipped image has its offset on the other side. Width 64 and offset 4 span -36 to 28;
    // flipped they span -28 to 36.
    float o = image->offset_x_ * image->scale_x_;
    if (thing->flip)
        o = -o;
    const float tx1 = (-w2 - o) * mo->scale * mo->aspect;
    const float tx2 = (w2 - o) * mo->scale * mo->aspect;

    float bottom, top;
    VerticalExtent(thing, mo, image, &bottom, &top);
    if (bottom < thing->floor_height && IsFloorClipped(thing, mo))
    {
        // The quad moves when even its full image height stays under the floor: with the floor at
        // 0, bottom -70 and m 64, it rises by 6. One that reaches above the floor is left alone.
        const float m = image->height_ * image->scale_y_ * mo->scale;
        if (bottom + m < thing->floor_height)
        {
            const float raise = thing->floor_height - (bottom + m);
            bottom += raise;
            top += raise;
        }
    }
    thing->bottom = bottom;
    thing->top = top;

    // The offsets run along (sine, -cosine), the viewer's right, so sprites stand parallel to the
    // view plane. Looking along +x, a tx1 of -36 puts the left edge at dy 36.
    const float sine = view_state.sine_, cosine = view_state.cosine_;
    thing->left_dx = tx1 * sine * thing->mirror_xy_scale;
    thing->left_dy = -tx1 * cosine * thing->mirror_xy_scale;
    thing->right_dx = tx2 * sine * thing->mirror_xy_scale;
    thing->right_dy = -tx2 * cosine * thing->mirror_xy_scale;

    return top > bottom;
}

// ---- Collecting --------------------------------------------------------------------------

void ThingFloorMotion(const MapObject *mo, float z, float *sink_depth, float *bob_depth)
{
    *sink_depth = *bob_depth = 0;
    // The outputs are zero by now, so each early return means no motion.
    const sector_t *sector = mo->subsector_ != nullptr ? mo->subsector_->sector : nullptr;
    if (sector == nullptr || sector->extrafloor_used != 0 || sector->heightsec != nullptr)
        return;
    // Compared with a tolerance because z can be the result of blending between tics.
    if (!AlmostEquals(z, sector->f_h) || (mo->flags & kMapObjectFlagNoGravity))
        return;
    *sink_depth = sector->sink_depth;
    *bob_depth = sector->bob_depth;
}

int SpriteRotationSlot(BAMAngle rel, int rotations)
{
    // Adding half a slot before the shift centres each slot on its angle; the top 4 bits then
    // number 16 slots of 22.5 degrees.
    if (rotations == 16)
        return static_cast<int>((rel + 0x08000000u) >> 28);
    // Eight slots of 45 degrees. At 350 degrees the added 22.5 wraps round to 12.5, which is slot
    // 0 again.
    return static_cast<int>((rel + 0x10000000u) >> 29);
}

// The tests that reject an object come before GetDrawThing, so a skipped object uses no record.
// Later steps need the mirrored position, hence the transforms come before the depth and the
// rotation.
void CollectThing(VisibleSubsector *vs, MapObject *mo)
{
    KRI_ASSERT(mo->state_);
    // Inside a mirror the camera's own object is drawn too.
    if (mo == view_state.camera_ && !walk_mirror_set.HasActiveEntries())
        return;
    if (AlmostEquals(mo->visibility, 0))
        return;
    const bool interpolating = mo->interpolate && !IsThingInterpolationHeld();
    float x, y, z, floor_height;
    ThingPosition(mo, interpolating, &x, &y, &z, &floor_height);
    // Into the space of the active mirrors, innermost first.
    walk_mirror_set.TransformCoordinate(&x, &y);
    walk_mirror_set.TransformHeight(&z);
    // The floor must enter the same space as z, since ComputeThingExtent compares the two.
    walk_mirror_set.TransformHeight(&floor_height);
    const float dx = x - view_state.x_, dy = y - view_state.y_;
    // Distance along the view direction, used for culling here and as the sort key of the
    // translucent pass.
    const float depth = dx * view_state.cosine_ + dy * view_state.sine_;
    const bool is_model = (mo->state_->flags & kStateFlagModel) != 0;
    if (is_model)
    {
        // For a model state the sprite number indexes the models instead of the sprites.
        const ModelEntry *md = FindOrLoadModel(mo->state_->sprite);
        KRI_ASSERT(md);
        // A model has depth of its own, so it stays until its radius is behind the eye: radius 40
        // at scale 2 goes below -80. A clip scope of exactly half a turn switches culling off.
        if (view_state.clip_scope_ != kBAMAngle180 && depth < -(md->radius_ * mo->scale))
            return;
    }
    else if (view_state.clip_scope_ != kBAMAngle180)
    {
        const float lateral = dx * view_state.sine_ - dy * view_state.cosine_;
        // From depth 4 on, a sprite more than 32 times as far sideways as ahead is dropped: at
        // depth 5 a lateral 200 goes, 100 stays. Nearer ones in front are kept whatever their
        // lateral distance.
        if (depth <= 0 || (depth >= 4 && depth < std::fabs(lateral) / 32))
            return;
    }

    float sink_depth, bob_depth;
    ThingFloorMotion(mo, z, &sink_depth, &bob_depth);
    const bool hovers = (mo->hyperflags & kHyperFlagHover) != 0;
    // A bobbing floor moves only objects flagged special or corpse; sinking below applies without
    // that condition.
    const bool bobs =
        bob_depth > 0 && (mo->flags & (kMapObjectFlagSpecial | kMapObjectFlagCorpse)) != 0;
    float bob_offset = 0;
    if (hovers || bobs)
        bob_offset = BobOffset(mo, hovers, bob_depth);
    // A sink depth of 0.5 at height 56 lowers the sprite by 14.
    if (sink_depth > 0)
        bob_offset -= sink_depth * mo->height * 0.5f;

    bool flip = false;
    const Image *image = nullptr;
    if (!is_model)
    {
        // Sprite number 0 shows nothing, so the object gets no record.
        if (mo->state_->sprite == 0)
            return;
        image = ChooseSpriteImage(mo, interpolating, x, y, &flip);
    }

    // The fields are set one by one and nothing here clears the pooled record first, so a new
    // field needs its own line.
    DrawThing *thing = GetDrawThing();
    thing->map_object = mo;
    thing->is_model = is_model;
    thing->x = x;
    thing->y = y;
    thing->z = z;
    // Placeholders until ComputeThingExtent works out the real heights of a sprite.
    thing->top = thing->bottom = z;
    thing->image = image;
    thing->flip = flip;
    thing->depth = depth;
    thing->floor_height = floor_height;
    // Taken now because the walk's mirror set belongs to this moment of the walk and may hold
    // other mirrors when the record is drawn.
    thing->mirror_xy_scale = walk_mirror_set.ProductOfXYScales();
    thing->mirror_z_scale = walk_mirror_set.ProductOfZScales();
    thing->left_dx = thing->left_dy = thing->right_dx = thing->right_dy = 0;
    thing->bob_offset = (hovers || bobs || sink_depth > 0) ? bob_offset : 0;
    thing->sink_depth = sink_depth;
    thing->render_left = thing->render_right = nullptr;
    thing->render_previous = thing->render_next = nullptr;

    VisibleFloor *dfloor = nullptr;
    for (VisibleFloor *slice : vs->floors)
    {
        // The first slice whose top reaches the object's middle gets it, which relies on the
        // slices running upward. With tops 64 and 128, an object at 40 with height 56 has its
        // middle at 68 and goes to the second.
        if (slice->top_h >= z + mo->height / 2)
        {
            dfloor = slice;
            break;
        }
    }
    // An object whose middle is above the last slice still belongs to that slice.
    if (dfloor == nullptr && !vs->floors.empty())
        dfloor = vs->floors.back();
    KRI_ASSERT(dfloor);
    thing->properties = dfloor->props;
    thing->previous = nullptr;
    // Pushed to the front, so the list runs in the reverse of the collecting order.
    thing->next = dfloor->things;
    if (dfloor->things != nullptr)
        dfloor->things->previous = thing;
    dfloor->things = thing;
}

// ---- Drawing -----------------------------------------------------------------------------

DrawThing *SortTranslucentThings(VisibleFloor *slice)
{
    return slice->things != nullptr ? SortByDepth(slice->things) : nullptr;
}

// A slice without things reports true in either pass.
bool DrawFloorThings(VisibleFloor *slice, bool solid)
{
    if (slice->things == nullptr)
        return true;
    if (solid)
    {
        bool all = true;
        for (DrawThing *thing = slice->things; thing != nullptr; thing = thing->next)
        {
            // The loop goes on after a false, since later records may still belong to this pass.
            if (!DrawOneThing(thing, true))
                all = false;
        }
        return all;
    }
    for (DrawThing *thing = SortTranslucentThings(slice); thing != nullptr;
         thing = thing->render_next)
        DrawOneThing(thing, false);
    // Once there are things, the translucent pass cannot claim that they were drawn as solid.
    return false;
}

bool DrawOneThing(DrawThing *thing, bool solid)
{
    MapObject *const mo = thing->map_object;
    if (thing->is_model)
        return DrawModelThing(thing, solid);
    if (mo->visibility <= 0)
        return true;
    const Image *image = thing->image;
    const Colourmap *colourmap = view_state.view_colourmap_;
    // A colourmap of the whole view takes the place of the object's own palette remap.
    if (colourmap == nullptr && mo->info_ != nullptr)
        colourmap = mo->info_->palette_remap_;
    bool in_solid = false;
    const int blending = ThingSpriteBlending(mo, image, &in_solid);
    // Settled before any geometry, so a record of the other pass costs little.
    if (in_solid != solid)
        return false;

    // Must come before the record's heights and corner offsets are read below.
    if (!ComputeThingExtent(thing))
        return false;
    const float sine = view_state.sine_, cosine = view_state.cosine_;
    const float bottom = thing->bottom, top = thing->top;

    // Inside mirrors that shrink the view (an xy scale product below 0.99) the sprite stands
    // upright and its texture height takes the z scale product (mirrors and portals).
    float tilt_x = 0, tilt_y = 0;
    if (thing->mirror_xy_scale >= 0.99f)
    {
        const float image_height = image->height_ * image->scale_y_;
        // The lean is based on the radius when that is at least 1 and below the image height,
        // otherwise on the quad's height. Radius 16, half tangent 0.2 and cosine 1 move the top by
        // 1.6 and the bottom by -1.6 along x.
        const float l = (mo->radius >= 1 && mo->radius < image_height) ? mo->radius : top - bottom;
        const float t = view_state.pitch_half_tangent_;
        tilt_x = l * t * cosine * 0.5f;
        tilt_y = l * t * sine * 0.5f;
    }

    const float h = image->height_ * image->scale_y_ * mo->scale;
    // h divides the quad's height next, so an image or object scaled to nothing must stop here.
    KRI_ASSERT(h > 0);
    // h leaves out the mirror scale, so this is 1 outside mirrors and the z scale product inside
    // them.
    const float t_top = (top - bottom) / h;
    // Stays just inside the image's side borders; a flip merely swaps the two ends.
    const float s_left = thing->flip ? 0.999f : 0.001f;
    const float s_right = thing->flip ? 0.001f : 0.999f;
    LitQuad quad;
    // Bottom left, top left, top right, bottom right. DrawFuzzySprite counts on this order.
    const float corners[4][5] = {
        {thing->x + thing->left_dx - tilt_x, thing->y + thing->left_dy - tilt_y, bottom, s_left, 0},
        {thing->x + thing->left_dx + tilt_x, thing->y + thing->left_dy + tilt_y, top, s_left, t_top},
        {thing->x + thing->right_dx + tilt_x, thing->y + thing->right_dy + tilt_y, top, s_right,
         t_top},
        {thing->x + thing->right_dx - tilt_x, thing->y + thing->right_dy - tilt_y, bottom, s_right,
         0},
    };
    for (int i = 0; i < 4; i++)
    {
        UnitVertex &vertex = quad.vertices[i];
        vertex = UnitVertex{};
        vertex.position[0] = corners[i][0];
        vertex.position[1] = corners[i][1];
        vertex.position[2] = corners[i][2];
        vertex.texture_coordinates[0][0] = corners[i][3];
        vertex.texture_coordinates[0][1] = corners[i][4];
        // Points back at the viewer and lies level, because view pitch is not part of it.
        vertex.normal[0] = -cosine;
        vertex.normal[1] = -sine;
    }
    quad.texture = GetImageTexture(const_cast<Image *>(image), false, colourmap);
    quad.blending = blending;
    // Cut to a whole number: visibility 0.5 becomes 127.
    quad.alpha = static_cast<int>(mo->visibility * 255);
    frame_statistics.draw_things++;

    // Leaves before the lighting, so fuzzy sprites get no sector light, dynamic light or fog. Of
    // the earlier blending only the no-depth bit is carried over.
    if (mo->flags & kMapObjectFlagFuzzy)
    {
        quad.blending = (blending & kBlendingNoZBuffer) | kBlendingMasked | kBlendingAlpha;
        DrawFuzzySprite(thing, mo, &quad);
        return solid;
    }

    sector_t *const sector = mo->subsector_ != nullptr ? mo->subsector_->sector : nullptr;
    // A definition that forces full brightness overrides the state's own value.
    const int adjustment =
        (mo->info_ != nullptr && mo->info_->force_fullbright_) ? 255 : mo->state_->bright;
    ColourmapShader *shader = GetColourmapShader(thing->properties, adjustment, sector);
    for (int i = 0; i < 4; i++)
    {
        const float *p = quad.vertices[i].position;
        shader->SampleAtPoint(&quad.light[i], p[0], p[1], p[2]);
    }
    if (DynamicLightPassesWanted())
    {
        // Radius 16 searches 48 units to each side, while the height range stays that of the body.
        const float r = mo->radius + kLightReach;
        SpriteCorners corners_data = {&quad, mo};
        ForEachDynamicLightInBox(thing->x - r, thing->y - r, thing->z, thing->x + r, thing->y + r,
                                 thing->z + mo->height, AddLightToCorners, &corners_data);
        if (sector != nullptr)
            ForEachSectorGlow(sector, thing->x - r, thing->y - r, thing->z, thing->x + r,
                              thing->y + r, thing->z + mo->height, AddLightToCorners,
                              &corners_data);
    }
    // An object without a sector leaves the quad's fog fields as they were.
    if (sector != nullptr)
        GetSectorFog(sector, &quad.fog_colour, &quad.fog_density);
    EmitLitQuad(&quad);
    return solid;
}

// Takes no viewer and no mirror into account, so the flip flag is the frame's own, unlike in
// ChooseSpriteImage.
Image *GetSpriteFrameImage(int sprite_number, int frame_number, bool *flip)
{
    *flip = false;
    if (sprite_number == 0)
        return nullptr;
    const SpriteFrameRecord *frame = LookupSpriteFrame(sprite_number, frame_number);
    if (frame == nullptr || frame->images_[0] == nullptr)
        return GetDummySpriteImage();
    *flip = frame->flip_[0];
    return frame->images_[0];
}
