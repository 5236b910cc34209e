/*
 * Gives monsters a target to fight or an object to support, through a walk over the player slots,
 * a search of blockmap rings, a random block for infighting and a noise flood through the sectors.
 * The look-out actions at the end choose among these and start the sight sound and next state. The
 * flood works ahead of them: it writes a player slot into lastheard, which DoLookout reads later.
 * The actor's last_look carries the player walk from one call to the next, and noise_flood_pass
 * must be stepped before each flood, as StartNoiseFlood does.
 */
#include "morv/rules/target_acquisition.h"

#include <algorithm>
#include <cstdlib>

#include "ddf/line_type.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/program_variables.h"
#include "morv/core/random.h"
#include "morv/rules/player.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/blockmap.h"
#include "morv/world/float_compare.h"
#include "morv/world/line_of_sight.h"
#include "morv/world/map_geometry.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_states.h"
#include "morv/world/slider_move.h"

namespace
{
constexpr int kPlayerSlots = kMaximumPlayers;
constexpr int kPlayersExaminedPerSearch = 2;
// SearchForPlayers shifts a 32-bit mask left by kPlayerSlots when it starts at slot 0, and a shift
// by 32 would be undefined.
static_assert(kPlayerSlots < 32, "the player search keeps the slots in a 32-bit mask");
constexpr int kSideSearchRings = 4;
constexpr float kSideSearchReach = 512.0f;
constexpr int kAggressionBlockSpread = 17;  // a draw difference / 17: up to 15 blocks away
constexpr int kAggressionChance = 100;      // of 256, per candidate

// Stepping this number makes the stamps of earlier floods stale, so no sector has to be cleared
// between floods.
int noise_flood_pass = 1;

bool IsAlive(const MapObject *mo)
{
    return mo != nullptr && mo->health > 0;
}

bool IsMonsterOrPlayer(const MapObject *mo)
{
    return (mo->extendedflags & kExtendedFlagMonster) || mo->player_ != nullptr;
}

// Sides are bit sets: 5 and 4 have a bit in common, 1 and 2 do not. Side 0 shares with nobody, not
// even with another 0.
bool SharesSide(const MapObject *a, const MapObject *b)
{
    return (a->side & b->side) != 0;
}

// Whether the direction to (x, y) lies within half_width of the actor's facing, wrapping.
bool IsWithinAngle(const MapObject *actor, float x, float y, BAMAngle half_width)
{
    // The unsigned difference wraps at the full circle. With a half width of 45 degrees, a facing
    // of 350 and a direction of 10 give 20, which passes the first test; a direction of 340 gives
    // 350, which passes the second because it is at least 315.
    const BAMAngle off = AngleFromPoints(actor->x, actor->y, x, y) - actor->angle;
    return off <= half_width || off >= 0u - half_width;
}

// ---- The ring search ----

struct SearchBox
{
    float x1, y1, x2, y2;

    bool Overlaps(const MapObject *mo) const
    {
        // Compares the object's square extent, not its centre, so one that reaches into the box
        // counts. Merely touching an edge does not.
        return mo->x + mo->radius > x1 && mo->x - mo->radius < x2 && mo->y + mo->radius > y1 &&
               mo->y - mo->radius < y2;
    }
};

// Looks at every object of a block; a true answer ends the search with that object.
using BlockObjectTest = bool (*)(MapObject *actor, MapObject *other, void *data);

// The block index is not checked here, so callers must pass a column and row inside the blockmap.
// The tests may change the actor when they accept, which is why the walk ends at once.
MapObject *SearchBlock(int column, int row, MapObject *actor, BlockObjectTest test, void *data)
{
    for (MapObject *mo = blockmap_things[row * blockmap_width + column]; mo != nullptr;
         mo = mo->blockmap_next_)
    {
        if (test(actor, mo, data))
            return mo;
    }
    return nullptr;
}

// One ring at distance r around the block (column, row), clamped to the blockmap.
MapObject *SearchRing(int column, int row, int r, MapObject *actor, BlockObjectTest test,
                      void *data)
{
    // Near the border the clamped edge repeats blocks of earlier rings: from column 1, ring 3 has
    // its left edge at column 0 instead of -2, where ring 1 has already looked.
    const int left = std::max(column - r, 0), right = std::min(column + r, blockmap_width - 1);
    const int bottom = std::max(row - r, 0), top = std::min(row + r, blockmap_height - 1);
    // Happens when the actor is so far outside the blockmap that this ring misses it altogether.
    if (left > right || bottom > top)
        return nullptr;
    // Each loop also stops on found, so that no further object is tested after one was accepted; a
    // second acceptance would overwrite the first target.
    MapObject *found = nullptr;
    for (int x = left; x <= right && found == nullptr; x++)
        found = SearchBlock(x, bottom, actor, test, data);
    for (int y = bottom; y <= top && found == nullptr; y++)
        found = SearchBlock(right, y, actor, test, data);
    for (int x = right; x >= left && found == nullptr; x--)
        found = SearchBlock(x, top, actor, test, data);
    for (int y = top; y >= bottom && found == nullptr; y--)
        found = SearchBlock(left, y, actor, test, data);
    return found;
}

// The actor's own block, then the rings 1 to rings.
MapObject *SearchAround(MapObject *actor, int rings, BlockObjectTest test, void *data)
{
    if (blockmap_things == nullptr)
        return nullptr;
    const int column = BlockmapColumn(actor->x), row = BlockmapRow(actor->y);
    // An actor outside the blockmap has no block of its own to search, but its rings may still
    // reach into the map.
    if (column >= 0 && column < blockmap_width && row >= 0 && row < blockmap_height)
    {
        if (MapObject *found = SearchBlock(column, row, actor, test, data))
            return found;
    }
    for (int r = 1; r <= rings; r++)
    {
        if (MapObject *found = SearchRing(column, row, r, actor, test, data))
            return found;
    }
    return nullptr;
}

// Whether an object of the search is worth a look at all.
bool IsSearchCandidate(const MapObject *actor, const MapObject *other, const SearchBox &box)
{
    // These tests need no line of sight; the callers check sight afterwards, for the few objects
    // that remain.
    return other != actor && other != actor->source && !other->IsRemoved() && box.Overlaps(other) &&
           IsMonsterOrPlayer(other) && (other->flags & kMapObjectFlagShootable);
}

// Kind means the same definition, not the same side. The disloyal flag is read from the actor, so
// it alone decides whether its kind is spared.
bool IsOwnKindSpared(const MapObject *actor, const MapObject *other)
{
    return other->info_ == actor->info_ && !(actor->extendedflags & kExtendedFlagDisloyal);
}

// A true answer has already changed the actor: a foe became its target and the chase state was
// scheduled, or an ally became its support object and the meander state was scheduled.
bool TestSideTarget(MapObject *actor, MapObject *other, void *data)
{
    const SearchBox &box = *static_cast<const SearchBox *>(data);
    if (!IsSearchCandidate(actor, other, box))
        return false;
    if (!SharesSide(actor, other))
    {
        if (IsOwnKindSpared(actor, other) || !HasLineOfSight(actor, other))
            return false;
        AssignTarget(actor, other);
        if (actor->info_->chase_state_ != 0)
            ScheduleState(actor, actor->info_->chase_state_, 0);
        return true;
    }
    // An actor that already follows somebody takes no new ally. An ally that follows this actor is
    // refused too, or the two would follow each other.
    if (actor->supportobj != nullptr || other->supportobj == actor)
        return false;
    // Prefers the one the ally itself follows, so that a group gathers around one leader. If the
    // actor cannot see that leader, it follows the ally instead.
    if (other->supportobj != nullptr && HasLineOfSight(actor, other->supportobj))
        AssignSupport(actor, other->supportobj);
    else if (HasLineOfSight(actor, other))
        AssignSupport(actor, other);
    else
        return false;
    if (actor->info_->meander_state_ != 0)
        ScheduleState(actor, actor->info_->meander_state_, 0);
    return true;
}

struct EnemySearch
{
    SearchBox box;
    BAMAngle field_of_view;
};

// Unlike TestSideTarget this only looks and leaves the actor as it is; the caller decides what to
// do with the object found.
bool TestVisibleEnemy(MapObject *actor, MapObject *other, void *data)
{
    const EnemySearch &search = *static_cast<const EnemySearch *>(data);
    if (!IsSearchCandidate(actor, other, search.box) || SharesSide(actor, other) ||
        IsOwnKindSpared(actor, other) || !HasLineOfSight(actor, other))
        return false;
    // The field of view is the full width, so 90 degrees allows 45 to each side. Zero is handled
    // apart, since as a width it would admit only what lies dead ahead.
    return search.field_of_view == 0 ||
           IsWithinAngle(actor, other->x, other->y, search.field_of_view / 2);
}

SearchBox BoxAround(const MapObject *actor, float reach)
{
    return {actor->x - reach, actor->y - reach, actor->x + reach, actor->y + reach};
}

// ---- Aggression ----

bool CanFight(const MapObject *actor, const MapObject *other)
{
    const MapObjectDefinition *own = actor->info_;
    const MapObjectDefinition *theirs = other->info_;
    // The monster flag is read from the definition here, not from the object as in
    // IsMonsterOrPlayer.
    if (!(theirs->extended_flags_ & kExtendedFlagMonster) || other->health <= 0 || other == actor)
        return false;
    const uint32_t both = kExtendedFlagDisloyal | kExtendedFlagAttackHurts;
    // Two of one kind fight only if the definition has both flags; with just one of them they are
    // left in peace.
    if (theirs == own && (own->extended_flags_ & both) != both)
        return false;
    // A common side alone does not prevent the fight. The other's definition must also be side
    // immune or ultra loyal.
    if ((own->side_ & theirs->side_) != 0 &&
        (theirs->hyper_flags_ & (kHyperFlagSideImmune | kHyperFlagUltraLoyal)))
        return false;
    // Groups below 1 mean no group, so two monsters with group 0 are not held back by this test.
    if (own->infight_group_ >= 1 && theirs->infight_group_ >= 1 &&
        own->infight_group_ == theirs->infight_group_)
        return false;
    return true;
}

// The block of the aggression search: the actor's own, shifted by two draws, wrapped.
int AggressionBlock(const MapObject *actor)
{
    // Adding the width keeps most sums positive, and abs catches the rest before the modulo. In a
    // map 10 blocks wide, column 3 with a shift of -15 gives 3 - 15 + 10 = -2, hence column 2. The
    // x draw comes before the y draw, and swapping them would change the results of the game's
    // random sequence.
    const int bx = static_cast<int>((actor->x - blockmap_origin_x) / kBlockmapUnitSize) +
                   GameRandomDifference() / kAggressionBlockSpread + blockmap_width;
    const int by = static_cast<int>((actor->y - blockmap_origin_y) / kBlockmapUnitSize) +
                   GameRandomDifference() / kAggressionBlockSpread + blockmap_height;
    return std::abs(bx) % blockmap_width + (std::abs(by) % blockmap_height) * blockmap_width;
}

// ---- Noise ----

bool IsClosedSlidingDoor(const line_t *line)
{
    // A slider that is moving has a slider_move and no longer counts as closed, so noise passes
    // from the moment it starts to open.
    return line->slide_door != nullptr && !line->slide_door->slider_.see_through_ &&
           line->slider_move == nullptr;
}

void AlertObjectsTouching(sector_t *sector, int player_number)
{
    const MapObject *noisy = players[player_number] != nullptr
                                 ? players[player_number]->map_object_
                                 : nullptr;
    for (SectorContact *contact = sector->touch_things; contact != nullptr;
         contact = contact->sector_next)
    {
        MapObject *mo = contact->map_object;
        if (mo == nullptr)
            continue;
        const float hear = mo->info_->hear_distance_;
        // A hearing distance of -1 means any distance. This comes before the test of noisy, so
        // such objects are marked even if the player has no object to measure from.
        if (AlmostEquals(hear, -1.0f))
        {
            mo->lastheard = player_number;
            continue;
        }
        if (noisy == nullptr)
            continue;
        const float distance = EstimateDistance(
            noisy->z - mo->z, EstimateDistance(noisy->x - mo->x, noisy->y - mo->y));
        // An object out of range keeps the player it heard before; lastheard is not cleared here.
        if (distance < hear)
            mo->lastheard = player_number;
    }
}

void StartNoiseFlood(sector_t *sector, int player_number)
{
    // Without the step, PropagateNoise would find the starting sector stamped by the last flood
    // and return at once.
    noise_flood_pass++;
    PropagateNoise(sector, 0, player_number);
}
}  // namespace

bool SearchForPlayers(MapObject *actor, BAMAngle view_angle, bool friendly)
{
    // The slots from the one the last search stopped at, wrapping, to one short of it, taken
    // from a mask of the present players (most slots are empty). A slot outside the table (a
    // damaged saved game) starts the walk at its place modulo the table.
    const int start = ((actor->last_look % kPlayerSlots) + kPlayerSlots) % kPlayerSlots;
    uint32_t present = 0;
    for (int slot = 0; slot < kPlayerSlots; slot++)
        present |= static_cast<uint32_t>(players[slot] != nullptr) << slot;
    // Keeps one bit fewer than there are slots, so the walk ends one short of where it began.
    const uint32_t walked = (uint32_t{1} << (kPlayerSlots - 1)) - 1;
    // Rotates the mask so that bit 0 stands for the slot start. With 16 slots, start 14 and
    // players in slots 15 and 0, bits 1 and 2 are set, and the walk visits (14 + 1) % 16 = 15 and
    // then (14 + 2) % 16 = 0.
    uint32_t ahead = ((present >> start) | (present << (kPlayerSlots - start))) & walked;
    int examined = 0;
    for (; ahead != 0; ahead &= ahead - 1)
    {
        const int slot = (start + __builtin_ctz(ahead)) % kPlayerSlots;
        Player *player = players[slot];
        KRI_ASSERT(player->map_object_);
        // Stored before the limit is tested, so the next search begins with the player this one
        // had no turn left for. With players in slots 0, 1 and 2 and start 0, slots 0 and 1 are
        // examined and last_look becomes 2.
        actor->last_look = slot;
        if (examined++ >= kPlayersExaminedPerSearch)
            return false;
        MapObject *body = player->map_object_;
        // In a friendly search the side does not matter; otherwise a player on the actor's side is
        // passed over.
        if (player->health_ <= 0 || (!friendly && SharesSide(actor, body)))
            continue;
        // As a signed number, an angle of 180 degrees or more is negative, and the actor then sees
        // all around. Smaller angles reach that far to each side of the facing, and a player
        // within kLookAroundReach is noticed even behind the actor.
        if (static_cast<int32_t>(view_angle) >= 0 &&
            !IsWithinAngle(actor, body->x, body->y, view_angle) &&
            EstimateDistance(body->x - actor->x, body->y - actor->y) > kLookAroundReach)
            continue;
        if (!HasLineOfSight(actor, body))
            continue;
        if (friendly)
            AssignSupport(actor, body);
        else
            AssignTarget(actor, body);
        return true;
    }
    // The walk ran out of players, so the next search begins at the one slot left out here: after
    // start 0 that is the last slot of the table.
    actor->last_look = (start + kPlayerSlots - 1) % kPlayerSlots;
    return false;
}

bool TryCreateAggression(MapObject *actor)
{
    // A living target is not replaced, a dead one may be. The size tests also protect
    // AggressionBlock, which divides by the width and height.
    if (IsAlive(actor->target) || blockmap_things == nullptr || blockmap_width <= 0 ||
        blockmap_height <= 0)
        return false;
    for (MapObject *other = blockmap_things[AggressionBlock(actor)]; other != nullptr;
         other = other->blockmap_next_)
    {
        // The random byte is drawn only for monsters that CanFight accepts. Moving the draw ahead
        // of that test would use up more of the random sequence.
        if (!CanFight(actor, other) || GameRandomByte() >= kAggressionChance ||
            !HasLineOfSight(actor, other))
            continue;
        AssignTarget(actor, other);
        PrintDebug("Created aggression : %s --> %s\n", actor->info_->name_.c_str(),
                   other->info_->name_.c_str());
        StartThingSound(actor, actor->info_->sight_sound_);
        if (actor->info_->chase_state_ != 0)
            ScheduleState(actor, actor->info_->chase_state_, 0);
        return true;
    }
    return false;
}

// The test itself assigns the target or support object, so the object found is needed here only as
// a yes or no.
bool LookForSideTargets(MapObject *actor)
{
    SearchBox box = BoxAround(actor, kSideSearchReach);
    return SearchAround(actor, kSideSearchRings, TestSideTarget, &box) != nullptr;
}

MapObject *FindVisibleEnemyNearby(MapObject *actor, int rings, BAMAngle field_of_view)
{
    // The box reaches a whole number of blocks from the actor's position, not from its block, so
    // part of the outermost ring may lie beyond it and be rejected.
    EnemySearch search = {BoxAround(actor, rings * static_cast<float>(kBlockmapUnitSize)),
                          field_of_view};
    return SearchAround(actor, rings, TestVisibleEnemy, &search);
}

void PropagateNoise(sector_t *sector, int blocked, int player_number)
{
    // Depth 1 means no sound-blocking line was crossed, 2 means one was. A sector first reached at
    // depth 2 is entered again if a path at depth 1 turns up, because the noise can then cross one
    // more blocking line beyond it. Depth has to fall each time, so a sector is handled at most
    // twice per flood.
    if (sector->noise_stamp_ == noise_flood_pass && sector->noise_depth_ <= blocked + 1)
        return;
    // The stamp is set before the neighbours are entered; otherwise two adjoining sectors would
    // call each other without end.
    sector->noise_stamp_ = noise_flood_pass;
    sector->noise_depth_ = blocked + 1;
    sector->sound_player = player_number;
    AlertObjectsTouching(sector, player_number);

    for (int i = 0; i < sector->line_count; i++)
    {
        const line_t *line = sector->lines[i];
        // Noise needs a two-sided line with an open gap, so a shut door or a lift flush with the
        // ceiling stops it.
        if (!(line->flags & kLineFlagTwoSided) || line->back_sector == nullptr ||
            line->gap_count <= 0 || IsClosedSlidingDoor(line))
            continue;
        sector_t *other = line->front_sector == sector ? line->back_sector : line->front_sector;
        const bool blocking = (line->flags & kLineFlagSoundBlock) != 0;
        // The second sound-blocking line on a path ends it.
        if (blocked == 1 && blocking)
            continue;
        PropagateNoise(other, blocking ? 1 : blocked, player_number);
    }
}

void NoiseAlertForPlayer(Player *player)
{
    StartNoiseFlood(player->map_object_->subsector_->sector, player->player_number_);
}

// ---- The actions ----

void DoLookout(MapObject *actor)
{
    actor->threshold = 0;
    MapObject *heard = nullptr;
    // lastheard is -1 or some other number outside the table when no player was heard, and the
    // player may have left since.
    if (actor->lastheard >= 0 && actor->lastheard < kPlayerSlots &&
        players[actor->lastheard] != nullptr)
        heard = players[actor->lastheard]->map_object_;
    // A thing with a side goes by support and side instead of by noise.
    if (actor->side != 0)
    {
        DoFriendLookout(actor);
        return;
    }
    if (actor->flags & kMapObjectFlagStealth)
        actor->vis_target = 1.0f;
    // The second call is a second chance: it draws a new random block and runs only if the first
    // found no opponent.
    if (force_infighting.value_ != 0 && (TryCreateAggression(actor) || TryCreateAggression(actor)))
        return;

    bool found = false;
    if (heard != nullptr && (heard->flags & kMapObjectFlagShootable))
    {
        AssignTarget(actor, heard);
        // An ambusher that cannot see the noisy player keeps it as target but stays put, unless
        // the player search below finds somebody.
        found = !(actor->flags & kMapObjectFlagAmbush) || HasLineOfSight(actor, heard);
    }
    if (!found && !SearchForPlayers(actor, actor->info_->sight_angle_, false))
        return;
    StartThingSound(actor, actor->info_->sight_sound_);
    if (actor->info_->chase_state_ != 0)
        ScheduleState(actor, actor->info_->chase_state_, 0);
}

void DoFriendLookout(MapObject *actor)
{
    actor->threshold = 0;
    if (actor->supportobj == nullptr)
    {
        if (actor->flags & kMapObjectFlagStealth)
            actor->vis_target = 1.0f;
        if (!SearchForPlayers(actor, actor->info_->sight_angle_, true))
        {
            // With no player in sight the thing joins side 1, which gives the side search a bit to
            // compare. Without a side, nobody would count as an ally.
            actor->side = 1;
            if (LookForSideTargets(actor))
                StartThingSound(actor, actor->info_->sight_sound_);
            return;
        }
        // The friendly search has just set supportobj, so it can be read without a test.
        if (actor->side == 0)
            actor->side = actor->supportobj->side;
        StartThingSound(actor, actor->info_->sight_sound_);
    }
    // Reached once there is somebody to support. A thing still on side 0, because its support has
    // no side either, looks for players as foes.
    const bool found = actor->side != 0
                           ? LookForSideTargets(actor)
                           : SearchForPlayers(actor, actor->info_->sight_angle_, false);
    if (found)
        StartThingSound(actor, actor->info_->sight_sound_);
}

void DoSupportLookout(MapObject *actor)
{
    actor->threshold = 0;
    if (actor->flags & kMapObjectFlagStealth)
        actor->vis_target = 1.0f;
    // A thing that already supports somebody skips the search and goes straight on to its meander
    // state.
    if (actor->supportobj == nullptr)
    {
        const bool found = actor->side != 0
                               ? LookForSideTargets(actor)
                               : SearchForPlayers(actor, actor->info_->sight_angle_, false);
        if (!found)
            return;
        const MapObject *joined = actor->target != nullptr ? actor->target : actor->supportobj;
        if (actor->side == 0 && joined != nullptr)
            actor->side = joined->side;
        StartThingSound(actor, actor->info_->sight_sound_);
    }
    if (actor->info_->meander_state_ != 0)
        ScheduleState(actor, actor->info_->meander_state_, 0);
}

void DoNoiseAlert(MapObject *actor)
{
    // An actor that heard nobody spreads the noise in the name of player slot 0. The flood starts
    // from the actor's sector, not from the player's.
    StartNoiseFlood(actor->subsector_->sector, actor->lastheard == -1 ? 0 : actor->lastheard);
}
