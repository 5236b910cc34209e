// Plane movers.

#include "morv/rules/plane_movers.h"

#include <algorithm>
#include <cmath>

#include "ddf/line_type.h"
#include "ddf/plane_mover.h"
#include "kri/message.h"
#include "morv/core/random.h"
#include "morv/images/image_animations.h"
#include "morv/level/level_thinker_releases.h"
#include "morv/rules/line_activation.h"
#include "morv/rules/mover_heights.h"
#include "morv/rules/mover_sounds.h"
#include "morv/rules/scrollers.h"
#include "morv/world/float_compare.h"
#include "morv/world/level_records.h"
#include "morv/world/map_object.h"
#include "morv/world/sector_height_change.h"

namespace
{
// Owns the movers it holds. A mover enters through TakePlaneMover and is deleted either by
// FinishMover after leaving the list or by DeleteAllPlaneMovers.
std::vector<plane_move_t *> active_planes;

// The donut pair, made on the first donut.
LineType *donut_ring = nullptr;
LineType *donut_pillar = nullptr;
int donut_types_made = 0;

constexpr float kElevatorStepLimit = 32768.0f;
constexpr float kDonutPillarOffset = -32000.0f;
constexpr float kCrushSlowSpeed = 1.5f;
constexpr float kCrushSlowDivisor = 8.0f;

float PlaneHeight(const sector_t *sector, bool is_ceiling)
{
    return is_ceiling ? sector->c_h : sector->f_h;
}

const Image *PlaneImage(const sector_t *sector, bool is_ceiling)
{
    return is_ceiling ? sector->ceil.image : sector->floor.image;
}

plane_move_t *PlaneMover(const sector_t *sector, bool is_ceiling)
{
    return is_ceiling ? sector->ceil_move : sector->floor_move;
}

bool IsElevator(const PlaneMoverDefinition *definition)
{
    return definition->type_ == kPlaneMoverElevator;
}

// An elevator holds both links of its sector.
void LinkMover(sector_t *sector, plane_move_t *mover, bool is_ceiling, bool is_elevator)
{
    if (is_ceiling || is_elevator)
        sector->ceil_move = mover;
    if (!is_ceiling || is_elevator)
        sector->floor_move = mover;
}

// A link is cleared only while it still points at this mover, so another mover that has since
// taken the plane keeps its link.
void UnlinkMover(plane_move_t *mover)
{
    sector_t *const sector = mover->sector;
    if (sector == nullptr)
        return;
    if ((mover->is_ceiling || mover->is_elevator) && sector->ceil_move == mover)
        sector->ceil_move = nullptr;
    if ((!mover->is_ceiling || mover->is_elevator) && sector->floor_move == mover)
        sector->floor_move = nullptr;
}

float ResolveHeight(int reference, float offset, const PlaneMoverDefinition *definition,
                    const sector_t *sector, const sector_t *model)
{
    return GetSecHeightReference(reference, definition, sector, model) + offset;
}

// A negative speed means at once: the whole distance in one step.
float LegSpeed(float speed, float start, float destination)
{
    return speed < 0 ? std::fabs(destination - start) : speed;
}

// Chooses direction and speed together. Equal heights count as down. From 0 to 64 with a speed_up_
// of -1, LegSpeed gives 64, so the first step covers the whole way.
void HeadFor(plane_move_t *mover, const PlaneMoverDefinition *definition, float start,
             float destination)
{
    if (destination > start)
    {
        mover->direction = kPlaneMoveUp;
        mover->speed = LegSpeed(definition->speed_up_, start, destination);
    }
    else
    {
        mover->direction = kPlaneMoveDown;
        mover->speed = LegSpeed(definition->speed_down_, start, destination);
    }
}

bool HasVertexSlopes(const sector_t *sector)
{
    return sector->floor_vertex_slope || sector->ceil_vertex_slope;
}

// These types run between the OTHER and DEST heights, so CreatePlaneMover replaces the plane's
// present height with the OTHER reference as their start.
bool ShuttlesBetweenEnds(int type)
{
    return type == kPlaneMoverContinuous || type == kPlaneMoverPlatform ||
           type == kPlaneMoverToggle;
}

// Toggle is absent here although it also shuttles: when something stops it, it keeps its direction
// and tries again on the next tic.
bool ReversesWhenStopped(int type)
{
    return type == kPlaneMoverMoveWaitReturn || type == kPlaneMoverContinuous ||
           type == kPlaneMoverPlatform;
}

// ---- Making movers ------------------------------------------------------------------

// A request that only changes the plane's image and special: done at once.
void ApplyTextureChangeNow(plane_move_t *mover)
{
    // Null and -1 stand for "not chosen by the rules". The image is set if the rules found one;
    // otherwise a special found alone is still applied.
    mover->new_image = nullptr;
    mover->newspecial = -1;
    ApplyMoverTextureRules(mover);
    if (mover->new_image != nullptr)
        SetPlaneImage(mover->sector, mover->is_ceiling, mover->new_image, mover->newspecial);
    else if (mover->newspecial != -1)
        SetSectorSpecial(mover->sector, mover->newspecial);
}

// ---- Suspending and resuming ---------------------------------------------------------

bool ResumeSuspended(int tag)
{
    // Acts on every suspended mover with the tag, not just one sector's. A true result tells
    // RunPlaneMover that the request is met and no new mover is needed.
    bool any = false;
    for (plane_move_t *mover : active_planes)
    {
        if (mover->direction == kPlaneMoveSuspended && mover->tag == tag)
        {
            mover->direction = mover->olddirection;
            any = true;
        }
    }
    return any;
}

bool SuspendMoving(int tag)
{
    bool any = false;
    for (plane_move_t *mover : active_planes)
    {
        // Movers already suspended are passed over, since saving their direction again would
        // overwrite olddirection with the suspended state and they could never resume. A waiting
        // mover keeps its remaining wait, because MovePlane does not count down while suspended.
        if (mover->direction != kPlaneMoveSuspended && mover->tag == tag)
        {
            mover->olddirection = mover->direction;
            mover->direction = kPlaneMoveSuspended;
            any = true;
        }
    }
    return any;
}

// ---- Stairs ---------------------------------------------------------------------------

// A mover for a stair step; a texture-only request counts as none.
plane_move_t *MakeStepMover(sector_t *sector, const PlaneMoverDefinition *definition)
{
    plane_move_t *const mover = CreatePlaneMover(sector, definition, sector);
    if (mover != nullptr && mover->nothing_to_move)
    {
        // CreatePlaneMover has already unlinked such a mover and never put it in active_planes, so
        // deleting it here leaves no pointer behind.
        delete mover;
        return nullptr;
    }
    return mover;
}

// The next step: through the first line facing from the current step into a sector with
// the stair flat (or any flat) and a free plane.
sector_t *FindNextStep(const sector_t *current, const Image *stair_image,
                       const PlaneMoverDefinition *definition)
{
    // The order of the sector's lines decides which neighbour becomes the next step when several
    // qualify. Only lines whose front is the current sector count, so the direction of the lines
    // steers the stairs.
    for (int i = 0; i < current->line_count; i++)
    {
        const line_t *const line = current->lines[i];
        sector_t *const back = line->back_sector;
        if (back == nullptr || line->side[1] == nullptr || line->front_sector != current ||
            back == current)
            continue;
        // The match is on the floor image even when the definition moves ceilings.
        if (back->floor.image != stair_image && !definition->ignore_texture_)
            continue;
        // Skipping occupied planes also ends the climb: each step made takes its sector's plane,
        // so a ring of matching sectors cannot be walked twice.
        if (PlaneMover(back, definition->is_ceiling_) != nullptr)
            continue;
        return back;
    }
    return nullptr;
}

// Builds one flight from each sector of the tag chain whose plane is free. The result is true as
// soon as one flight has a first step, however short it stays.
bool BuildStairs(sector_t *sector, const PlaneMoverDefinition *definition)
{
    sector_t *first = sector;
    // Goes back to the head of the chain, so the same flights are built whichever tagged sector
    // the call names.
    while (first->tag_previous != nullptr)
        first = first->tag_previous;
    bool any = false;
    for (sector_t *chain = first; chain != nullptr; chain = chain->tag_next)
    {
        if (PlaneMover(chain, definition->is_ceiling_) != nullptr)
            continue;
        const Image *const stair_image = chain->floor.image;
        const float step = definition->destination_offset_;
        plane_move_t *const first_step = MakeStepMover(chain, definition);
        if (first_step == nullptr)
            continue;
        any = true;
        // Each step ends one offset beyond the last. With an offset of 8 and a first step going to
        // 8, the next ones go to 16, 24 and so on, whatever heights they start from.
        float height = step + first_step->destheight;
        for (const sector_t *current = chain;;)
        {
            sector_t *const next = FindNextStep(current, stair_image, definition);
            if (next == nullptr)
                break;
            plane_move_t *const mover = MakeStepMover(next, definition);
            if (mover == nullptr)
                break;
            // CreatePlaneMover worked out a destination from the sector's own reference. The
            // height of the flight replaces it, so direction and speed have to be chosen again; 16
            // may lie below a step that starts at 20.
            mover->destheight = height;
            HeadFor(mover, definition, mover->startheight, height);
            height += step;
            current = next;
        }
    }
    return any;
}

// ---- Donuts ---------------------------------------------------------------------------

LineType *MakeDonutLineType()
{
    LineType *const type = new LineType();
    type->SetDefaults();
    type->count_ = 1;
    type->floor_.SetDefaults(kMoverDonutFloor);
    return type;
}

void MakeDonutLineTypes()
{
    // The pair is made once and kept, because movers hold pointers into these definitions for as
    // long as they run.
    if (donut_types_made > 0)
        return;
    donut_ring = MakeDonutLineType();
    donut_ring->floor_.texture_ = "-";
    donut_pillar = MakeDonutLineType();
    // Shifts the pillar's provisional destination far down, so that CreatePlaneMover sees a
    // distance to move and not a texture-only request. RunDonut then puts the real height in
    // destheight.
    donut_pillar->floor_.destination_offset_ = kDonutPillarOffset;
    donut_types_made++;
}

// A donut mover for a sector whose floor is free; null otherwise.
plane_move_t *MakeDonutMover(sector_t *sector, const PlaneMoverDefinition *definition,
                             sector_t *model)
{
    // CreatePlaneMover overwrites the floor link without looking, so a busy floor has to be
    // refused first.
    if (sector->floor_move != nullptr)
        return nullptr;
    plane_move_t *const mover = CreatePlaneMover(sector, definition, model);
    if (mover != nullptr && mover->nothing_to_move)
    {
        delete mover;
        return nullptr;
    }
    return mover;
}

// ---- The per-tic step -----------------------------------------------------------------

// One plane (not an elevator) by at most the speed toward the target.
PlaneMoveResult MovePlanePart(sector_t *sector, plane_move_t *mover, bool is_ceiling, int crush,
                              float target)
{
    const float height = PlaneHeight(sector, is_ceiling);
    float step = 0;
    bool past = false;
    if (mover->direction == kPlaneMoveUp)
    {
        // The last step is cut to land on the target: at 60 with speed 8 and target 64 the step is
        // 4 and past is set.
        if (height + mover->speed >= target)
        {
            step = target - height;
            past = true;
        }
        else
        {
            step = mover->speed;
        }
        // Already at or above the target, or without speed: reported as arrived, so the leg ends
        // and the plane does not hang.
        if (step <= 0)
            return kPlaneMovePastDest;
    }
    else
    {
        if (mover->speed <= 0)
            return kPlaneMovePastDest;
        if (height - mover->speed <= target)
        {
            // A plane at or under the target is not pulled back up to it; the leg just ends. From
            // 3 with speed 8 and target 0, the step below becomes -3.
            if (height <= target || AlmostEquals(height, target))
                return kPlaneMovePastDest;
            step = target - height;
            past = true;
        }
        else
        {
            step = -mover->speed;
        }
    }
    // This test comes before any change, so a blocked plane keeps its height and needs no undoing.
    if (!PlaneMoveIsClear(sector, is_ceiling, step))
        return kPlaneMoveBlocked;
    if (!ShiftSectorPlane(sector, is_ceiling, step, crush, false))
        return past ? kPlaneMovePastDest : kPlaneMoveOk;
    // A true result from the shift means that things did not fit. Without crush damage the plane
    // goes back by the same step; with it the plane stays where it moved and goes on pressing.
    if (crush == 0)
        ShiftSectorPlane(sector, is_ceiling, -step, 0, false);
    return past ? kPlaneMovePastDest : kPlaneMoveCrushed;
}

// The elevator's ceiling follows its floor without crushing: moved back when things do not
// fit.
void ShiftElevatorCeiling(sector_t *sector, float step)
{
    step = std::clamp(step, -kElevatorStepLimit, kElevatorStepLimit);
    if (!PlaneMoveIsClear(sector, true, step))
        return;
    if (ShiftSectorPlane(sector, true, step, 0, false))
        ShiftSectorPlane(sector, true, -step, 0, false);
}

// The leg is the one just finished, so the speed is that of the opposite direction: after an up
// leg it is speed_down_. EndWait chooses the direction itself from the heights.
void SetWaiting(plane_move_t *mover, int leg)
{
    const PlaneMoverDefinition *const definition = mover->type;
    mover->direction = kPlaneMoveWaiting;
    mover->waited = definition->pause_time_;
    mover->speed = leg == kPlaneMoveUp ? definition->speed_down_ : definition->speed_up_;
}

// Reached only from a moving leg, since negating a waiting or suspended state would mean nothing.
// The speed is read afresh from the definition, which also drops any slowing from crushing, and
// clearing sfxstarted lets the new leg sound.
void Reverse(plane_move_t *mover)
{
    mover->direction = -mover->direction;
    mover->speed = mover->direction == kPlaneMoveUp ? mover->type->speed_up_
                                                    : mover->type->speed_down_;
    mover->sfxstarted = false;
    mover->waited = 0;
}

// The end of a leg; true when the mover is finished.
bool ArriveAtEnd(plane_move_t *mover, int leg)
{
    const PlaneMoverDefinition *const definition = mover->type;
    sector_t *const sector = mover->sector;
    if (!AlmostEquals(mover->startheight, mover->destheight))
        StartSectorSound(sector, definition->sfx_stop_);
    if (leg == kPlaneMoveDown)
        mover->speed = definition->speed_up_;
    // new_image starts as the plane's own image, so without a TEXTURE rule this puts back what is
    // there, and a newspecial of -1 leaves the special alone.
    SetPlaneImage(sector, mover->is_ceiling, mover->new_image, mover->newspecial);
    switch (definition->type_)
    {
    case kPlaneMoverMoveWaitReturn:
        // The height tells which end this is. For a door with start 0 and destination 72, arriving
        // at 72 begins the wait and arriving at 0 finishes it, also when the door was reversed on
        // its way.
        if (AlmostEquals(PlaneHeight(sector, mover->is_ceiling), mover->startheight))
            return true;
        SetWaiting(mover, leg);
        return false;
    case kPlaneMoverContinuous:
    case kPlaneMoverPlatform:
        SetWaiting(mover, leg);
        return false;
    case kPlaneMoverToggle:
        // The mover stays listed and linked with the return direction saved. The next request on
        // its tag sets it going again through ResumeSuspended.
        mover->direction = kPlaneMoveSuspended;
        mover->olddirection = -leg;
        return false;
    case kPlaneMoverOnce:
    case kPlaneMoverStairs:
        // Done while the mover still exists and is linked; RunActivePlanes deletes it only after
        // its loop.
        SettleAccelScrollers(mover);
        return true;
    default:
        return true;
    }
}

void EndWait(plane_move_t *mover)
{
    const PlaneMoverDefinition *const definition = mover->type;
    const float height = PlaneHeight(mover->sector, mover->is_ceiling);
    // Heads for the end where the plane is not. At destination 72 with start 0 it goes down to 0;
    // anywhere else, as after an initial wait_time_, it goes to destheight.
    const float target =
        AlmostEquals(height, mover->destheight) ? mover->startheight : mover->destheight;
    if (height > target)
    {
        mover->direction = kPlaneMoveDown;
        mover->speed = definition->speed_down_;
    }
    else
    {
        mover->direction = kPlaneMoveUp;
        mover->speed = definition->speed_up_;
    }
    StartSectorSound(mover->sector, definition->sfx_start_);
    mover->sfxstarted = false;
}

void KeepPreviousHeights(plane_move_t *mover)
{
    sector_t *const sector = mover->sector;
    if (mover->is_ceiling || mover->is_elevator)
        sector->o_c_h = sector->c_h;
    if (!mover->is_ceiling || mover->is_elevator)
        sector->o_f_h = sector->f_h;
}

// True when the mover is finished.
bool MovePlane(plane_move_t *mover)
{
    // Has to come before the plane moves, so that the old heights are those of the previous tic.
    // It runs for waiting and suspended movers too, which keeps old and present heights equal
    // while they rest.
    KeepPreviousHeights(mover);
    sector_t *const sector = mover->sector;
    const PlaneMoverDefinition *const definition = mover->type;
    float target = 0;
    int crush = 0;
    switch (mover->direction)
    {
    case kPlaneMoveSuspended:
        mover->sfxstarted = false;
        return false;
    case kPlaneMoveWaiting:
        // The tic that ends the wait only sets the direction. With waited at 35, the 35th call
        // turns the mover and the 36th makes the first step.
        mover->waited--;
        if (mover->waited <= 0)
            EndWait(mover);
        return false;
    case kPlaneMoveUp:
        // The target comes from the direction, as a mover travels both ways between its ends. With
        // start 0 and destination -64, the up leg ends at 0 and the down leg at -64.
        target = std::max(mover->startheight, mover->destheight);
        // Crush damage applies only when the plane closes the space: a rising floor or a falling
        // ceiling. Opening moves pass 0 and are taken back if things do not fit.
        crush = mover->is_ceiling ? 0 : mover->crush;
        break;
    case kPlaneMoveDown:
        target = std::min(mover->startheight, mover->destheight);
        crush = mover->is_ceiling ? mover->crush : 0;
        break;
    default:
        ExitWithError("MovePlane: Unknown direction %d", mover->direction);
    }
    // Kept aside because arrival overwrites mover->direction, while the sound, the waiting speed
    // and the toggle's return still depend on the leg just run.
    const int leg = mover->direction;
    const bool was_at_start =
        AlmostEquals(PlaneHeight(sector, mover->is_ceiling), mover->startheight);
    const PlaneMoveResult result = AttemptMovePlane(sector, mover, crush, target);
    if (was_at_start && AlmostEquals(PlaneHeight(sector, mover->is_ceiling), mover->destheight))
    {
        // Completed in one tic: no in-between height to draw.
        if (mover->is_ceiling || mover->is_elevator)
            sector->o_c_h = sector->c_h;
        if (!mover->is_ceiling || mover->is_elevator)
            sector->o_f_h = sector->f_h;
    }
    if (!AlmostEquals(mover->startheight, mover->destheight))
        StartMovingSound(sector, leg == kPlaneMoveUp ? definition->sfx_up_ : definition->sfx_down_,
                         &mover->sfxstarted);
    switch (result)
    {
    case kPlaneMovePastDest:
        return ArriveAtEnd(mover, leg);
    case kPlaneMoveCrushed:
        if (mover->crush != 0)
        {
            // Starting again from the definition's speed keeps repeated crushing from dividing it
            // over and over. A speed of 1 becomes 0.125 on every crushing tic, while 2 stays 2.
            mover->speed = leg == kPlaneMoveUp ? definition->speed_up_ : definition->speed_down_;
            if (mover->speed < kCrushSlowSpeed)
                mover->speed /= kCrushSlowDivisor;
        }
        else if (ReversesWhenStopped(definition->type_))
        {
            Reverse(mover);
        }
        return false;
    case kPlaneMoveBlocked:
        // A blocked plane did not move at all, so its crush damage plays no part here. Types that
        // do not reverse keep their direction and try again next tic.
        if (ReversesWhenStopped(definition->type_))
            Reverse(mover);
        return false;
    default:
        return false;
    }
}

// The mover must already be off active_planes, since it is deleted here. Setting the other stored
// heights to the final one leaves no difference for a plane that has come to rest.
void FinishMover(plane_move_t *mover)
{
    sector_t *const sector = mover->sector;
    UnlinkMover(mover);
    if (mover->is_ceiling || mover->is_elevator)
        sector->o_c_h = sector->i_c_h = sector->c_h;
    if (!mover->is_ceiling || mover->is_elevator)
        sector->o_f_h = sector->i_f_h = sector->f_h;
    delete mover;
}

// The level set-up releases the plane movers through its slot: binding it with each one taken
// means none outlives its level.
void TakePlaneMover(plane_move_t *mover)
{
    level_thinker_releases.release_plane_movers = DeleteAllPlaneMovers;
    active_planes.push_back(mover);
}
}  // namespace

const std::vector<plane_move_t *> &ActivePlanes()
{
    return active_planes;
}

// Links the mover to its sector straight away, overwriting any link there, so callers check first
// that the plane is free. A mover returned with nothing_to_move set is unlinked and unlisted, and
// the caller must delete it; any other belongs to active_planes.
plane_move_t *CreatePlaneMover(sector_t *sector, const PlaneMoverDefinition *definition,
                               sector_t *model)
{
    plane_move_t *const mover = new plane_move_t();
    const bool is_ceiling = definition->is_ceiling_;
    const bool is_elevator = IsElevator(definition);
    LinkMover(sector, mover, is_ceiling, is_elevator);
    mover->type = definition;
    mover->sector = sector;
    mover->model = model;
    mover->is_ceiling = is_ceiling;
    mover->is_elevator = is_elevator;
    mover->crush = definition->crush_damage_;
    mover->sfxstarted = false;

    float start = PlaneHeight(sector, is_ceiling);
    const float destination = ResolveHeight(definition->destination_reference_,
                                            definition->destination_offset_, definition, sector,
                                            model);
    if (ShuttlesBetweenEnds(definition->type_))
        start = ResolveHeight(definition->other_reference_, definition->other_offset_, definition,
                              sector, model);
    mover->startheight = start;
    mover->destheight = destination;
    // Tested before the comparison of heights, so a mover with an initial wait is listed even when
    // its two ends are equal. EndWait gives it direction and speed later.
    if (definition->wait_time_ != 0)
    {
        mover->direction = kPlaneMoveWaiting;
        mover->waited = definition->wait_time_;
    }
    else if (definition->type_ == kPlaneMoverContinuous)
    {
        // The random byte is drawn only for a continuous mover without an initial wait. An extra
        // or missing draw would shift the sequence for whatever draws next.
        if ((GameRandomByte() & 1) != 0)
        {
            mover->direction = kPlaneMoveUp;
            mover->speed = definition->speed_up_;
        }
        else
        {
            mover->direction = kPlaneMoveDown;
            mover->speed = definition->speed_down_;
        }
    }
    else if (AlmostEquals(start, destination))
    {
        ApplyTextureChangeNow(mover);
        UnlinkMover(mover);
        mover->nothing_to_move = true;
        return mover;
    }
    else
    {
        HeadFor(mover, definition, start, destination);
    }
    mover->tag = sector->tag;
    // These defaults have to be in place before ApplyMoverTextureRules, which may replace them.
    mover->new_image = PlaneImage(sector, is_ceiling);
    mover->newspecial = -1;
    // The gap between floor and ceiling at the start, which AttemptMovePlane keeps while an
    // elevator travels.
    mover->elevheight = sector->c_h - sector->f_h;
    if (!AlmostEquals(mover->startheight, mover->destheight))
        StartSectorSound(sector, definition->sfx_start_);
    ApplyMoverTextureRules(mover);
    TakePlaneMover(mover);
    return mover;
}

// True means that the request had an effect, which includes resuming, suspending or only changing
// a texture. It is false when the plane is busy or the sector cannot move.
bool RunPlaneMover(sector_t *sector, const PlaneMoverDefinition *definition, sector_t *model)
{
    bool is_ceiling = definition->is_ceiling_;
    switch (definition->type_)
    {
    case kPlaneMoverUndefined:
    case kPlaneMoverOnce:
    case kPlaneMoverMoveWaitReturn:
        break;
    case kPlaneMoverContinuous:
    case kPlaneMoverPlatform:
    case kPlaneMoverToggle:
        // A suspended mover still holds its plane, so resuming has to be tried before the busy
        // check below, which would refuse the request.
        if (ResumeSuspended(sector->tag))
            return true;
        break;
    case kPlaneMoverStop:
        return SuspendMoving(sector->tag);
    case kPlaneMoverStairs:
        return BuildStairs(sector, definition);
    default:
        // An elevator needs both planes. The check below looks only at the floor for a floor
        // definition, so the ceiling is tested here.
        if (!is_ceiling && IsElevator(definition) && sector->ceil_move != nullptr)
            return false;
        break;
    }
    if (PlaneMover(sector, is_ceiling) != nullptr)
        return false;
    if (HasVertexSlopes(sector))
    {
        PrintWarning("Plane movers are not supported for vertex slopes! (Sector %u)\n",
                     static_cast<unsigned>(sector - level_sectors));
        return false;
    }
    plane_move_t *const mover = CreatePlaneMover(sector, definition, model);
    if (mover != nullptr && mover->nothing_to_move)
    {
        delete mover;
        return true;
    }
    return mover != nullptr;
}

bool RunManualPlaneMover(line_t *line, MapObject *thing, const PlaneMoverDefinition *definition)
{
    sector_t *const sector = line->back_sector;
    if (sector == nullptr)
        return false;
    plane_move_t *const mover = PlaneMover(sector, definition->is_ceiling_);
    // With no mover yet this is an ordinary start, the sector serving as its own model. Without a
    // thing there is nobody to reverse a running mover, so the usual rules decide.
    if (mover == nullptr || thing == nullptr)
        return RunPlaneMover(sector, definition, sector);
    if (definition->type_ != kPlaneMoverMoveWaitReturn)
        return false;
    const bool is_player = thing->player_ != nullptr;
    // A falling plane goes up again for anyone. Otherwise a player sends it down, even out of its
    // wait, while another thing can only send it up and gets false if it is rising already.
    if (mover->direction == kPlaneMoveDown)
    {
        mover->direction = kPlaneMoveUp;
    }
    else if (is_player)
    {
        mover->direction = kPlaneMoveDown;
    }
    else
    {
        if (mover->direction == kPlaneMoveUp)
            return false;
        mover->direction = kPlaneMoveUp;
    }
    StartSectorSound(sector, definition->sfx_start_);
    mover->sfxstarted = !is_player;
    return true;
}

bool RunDonut(sector_t *s1, const DonutSounds &sounds)
{
    if (s1->floor_move != nullptr || s1->line_count < 1)
        return false;
    const line_t *const first = s1->lines[0];
    // The ring is the sector across the pillar's first line, whichever way that line faces.
    sector_t *const s2 = first->front_sector == s1 ? first->back_sector : first->front_sector;
    if (s2 == nullptr)
        return false;
    MakeDonutLineTypes();
    for (int i = 0; i < s2->line_count; i++)
    {
        const line_t *const line = s2->lines[i];
        sector_t *const s3 = line->back_sector;
        // The first two-sided line of the ring whose back is not the pillar settles the model
        // sector; later lines are not looked at.
        if (s3 == nullptr || line->side[1] == nullptr || s3 == s1)
            continue;
        PlaneMoverDefinition &ring = donut_ring->floor_;
        ring.sfx_up_ = sounds.in_sfx;
        ring.sfx_stop_ = sounds.in_sfx_stop;
        plane_move_t *const ring_mover = MakeDonutMover(s2, &ring, s3);
        if (ring_mover != nullptr)
        {
            // Ring and pillar are both sent to the model's floor height, replacing the destination
            // that CreatePlaneMover worked out. With s3 at 32, both floors end at 32.
            ring_mover->destheight = s3->f_h;
            ring_mover->new_image = s3->floor.image;
            // The ring takes the model's image and special at once, not on arrival. new_image
            // holds the same image, so arriving does not bring the old one back.
            SetPlaneImage(s2, false, s3->floor.image, s3->props.type);
        }
        PlaneMoverDefinition &pillar = donut_pillar->floor_;
        pillar.sfx_up_ = sounds.out_sfx;
        pillar.sfx_stop_ = sounds.out_sfx_stop;
        plane_move_t *const pillar_mover = MakeDonutMover(s1, &pillar, s1);
        if (pillar_mover != nullptr)
            pillar_mover->destheight = s3->f_h;
        return true;
    }
    return false;
}

void RunActivePlanes()
{
    if (time_stop_active)
        return;
    std::vector<plane_move_t *> finished;
    // Finished movers are gathered and removed after the loop, so indexes do not shift while it
    // runs. The count is fixed beforehand: a mover appended meanwhile takes its first step on the
    // next tic.
    const size_t count = active_planes.size();
    for (size_t i = 0; i < count; i++)
    {
        if (MovePlane(active_planes[i]))
            finished.push_back(active_planes[i]);
    }
    if (finished.empty())
        return;
    // Off the list first, deleted second, so active_planes holds no pointer to a deleted mover.
    active_planes.erase(std::remove_if(active_planes.begin(), active_planes.end(),
                                       [&finished](const plane_move_t *mover) {
                                           return std::find(finished.begin(), finished.end(),
                                                            mover) != finished.end();
                                       }),
                        active_planes.end());
    for (plane_move_t *mover : finished)
        FinishMover(mover);
}

PlaneMoveResult AttemptMovePlane(sector_t *sector, plane_move_t *mover, int crush, float target)
{
    if (!mover->is_elevator)
        return MovePlanePart(sector, mover, mover->is_ceiling, crush, target);
    if (mover->direction == kPlaneMoveUp)
    {
        // The ceiling goes first to make room for the rising floor. With floor 62, speed 4, target
        // 64, gap 128 and ceiling 190, the step is 64 + 128 - 190 = 2. If the floor then fails to
        // follow, the next step comes out as 0 and the ceiling does not run ahead.
        const float ceiling_step =
            std::min(target, sector->f_h + mover->speed) + mover->elevheight - sector->c_h;
        if (ceiling_step > 0)
            ShiftElevatorCeiling(sector, ceiling_step);
        return MovePlanePart(sector, mover, false, crush, target);
    }
    const PlaneMoveResult result = MovePlanePart(sector, mover, false, crush, target);
    // Going down, the floor leads and the ceiling closes to the gap above the height actually
    // reached, so a floor that was held up holds the ceiling too.
    const float ceiling_goal = sector->f_h + mover->elevheight;
    if (sector->c_h > ceiling_goal)
        ShiftElevatorCeiling(sector, ceiling_goal - sector->c_h);
    return result;
}

bool IsSectorFloorLowering(const sector_t *sector)
{
    return sector->floor_move != nullptr && sector->floor_move->direction < 0;
}

// Takes over a mover made elsewhere: from here the list owns it and will delete it, so the caller
// must not. Its plane flags have to be set beforehand, as they choose the links.
void AddActivePlane(plane_move_t *mover)
{
    if (mover->sector != nullptr)
        LinkMover(mover->sector, mover, mover->is_ceiling, mover->is_elevator);
    TakePlaneMover(mover);
}

void DeleteAllPlaneMovers()
{
    for (plane_move_t *mover : active_planes)
    {
        // Unlinking before deletion keeps sectors from pointing at freed movers. Unlike
        // FinishMover, this leaves the stored heights as they are.
        UnlinkMover(mover);
        delete mover;
    }
    active_planes.clear();
}

const LineType *DonutRingLineType()
{
    // Made on demand, so the pointer is valid even before any donut has run. The object is shared
    // with running movers and stays owned here.
    MakeDonutLineTypes();
    return donut_ring;
}

const LineType *DonutPillarLineType()
{
    MakeDonutLineTypes();
    return donut_pillar;
}
