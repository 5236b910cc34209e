// The simulation checksum.

#include "morv/rules/simulation_checksum.h"

#include "ddf/states.h"
#include "ddf/weapon.h"
#include "morv/core/random.h"
#include "morv/rules/level_ticker.h"
#include "morv/rules/player.h"
#include "morv/world/map_object.h"

namespace
{
// States are told apart by their index in ddf_states, found by pointer difference, so the sum
// doesn't depend on where the table lies in memory. The pointer must be null or point into that
// table: null gives -1, and the entry at index 5 gives 5.
int StateNumber(const State *state)
{
    return state == nullptr ? -1 : static_cast<int>(state - ddf_states.data());
}

// A linear search by address over the weapon list. A null or unlisted definition matches no entry
// and gives -1, which the caller feeds as 4294967295.
int WeaponNumber(const WeaponDefinition *weapon)
{
    for (int index = 0; index < ddf_weapons.Count(); index++)
    {
        if (ddf_weapons.At(index) == weapon)
            return index;
    }
    return -1;
}

}  // namespace

// An Adler-32 sum depends on the order of its input, so adding, dropping or moving a value here
// changes the checksum of every level that has map objects. Floats and integers go through
// separate feeds, and the state goes in as a number, not as a pointer.
void FeedMapObjectChecksum(Adler32Sum &sum, const MapObject *mo)
{
    for (const float value : {mo->x, mo->y, mo->z, mo->mom[0], mo->mom[1], mo->mom[2], mo->health})
        sum.FeedFloat(value);
    for (const uint32_t value :
         {mo->angle, mo->vertangle, mo->flags, mo->extendedflags, mo->hyperflags})
        sum.FeedInt(value);
    sum.FeedInt(static_cast<uint32_t>(StateNumber(mo->state_)));
    sum.FeedInt(static_cast<uint32_t>(mo->tics));
}

namespace
{
// Works for any record with num and max members, which lets ammunition, inventory and counters
// share it. A count of 0 feeds nothing.
template <typename Store>
void FeedStores(Adler32Sum &sum, const Store *stores, int count)
{
    for (int index = 0; index < count; index++)
    {
        sum.FeedInt(static_cast<uint32_t>(stores[index].num));
        sum.FeedInt(static_cast<uint32_t>(stores[index].max));
    }
}

}  // namespace

// Fields are grouped by type to fit the two feeds, not by meaning. Signed values are cast to
// unsigned, so -1 goes in as 4294967295 and negative values stay distinct.
void FeedPlayerChecksum(Adler32Sum &sum, const Player &player)
{
    for (const int value :
         {player.player_number_, player.player_state_, player.player_flags_, player.cards_,
          player.ready_weapon_, player.pending_weapon_, player.cheats_, player.refire_,
          player.frags_, player.kill_count_, player.item_count_, player.secret_count_,
          player.damage_count_, player.bonus_count_, player.jump_wait_, player.idle_wait_,
          player.air_in_lungs_})
        sum.FeedInt(static_cast<uint32_t>(value));
    for (const float value : {player.view_z_, player.view_height_, player.delta_view_height_,
                              player.standard_view_height_, player.bob_, player.health_,
                              player.total_armour_, player.actual_speed_})
        sum.FeedFloat(value);
    for (const float points : player.armours_)
        sum.FeedFloat(points);
    for (const float timer : player.powers_)
        sum.FeedFloat(timer);
    // Slots that aren't owned are fed too, which keeps the number of fed values the same whatever
    // the player carries.
    for (const playerweapon_t &slot : player.weapons_)
    {
        sum.FeedInt(static_cast<uint32_t>(WeaponNumber(slot.info)));
        for (const int value : {int(slot.owned), slot.flags, slot.clip_size, slot.sa_clip_size,
                                slot.ta_clip_size, slot.fa_clip_size})
            sum.FeedInt(static_cast<uint32_t>(value));
    }
    FeedStores(sum, player.ammo_, kTotalAmmunitionTypes);
    FeedStores(sum, player.inventory_, kTotalInventoryTypes);
    FeedStores(sum, player.counters_, kTotalCounterTypes);
    for (const pspdef_t &sprite : player.psprites_)
    {
        sum.FeedInt(static_cast<uint32_t>(StateNumber(sprite.state)));
        sum.FeedInt(static_cast<uint32_t>(sprite.tics));
        sum.FeedFloat(sprite.sx);
        sum.FeedFloat(sprite.sy);
    }
}
uint32_t ComputeSimulationChecksum()
{
    Adler32Sum sum;
    for (const MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        FeedMapObjectChecksum(sum, mo);
    for (const Player *player : players)
    {
        // An empty player slot feeds nothing at all, not even a marker.
        if (player != nullptr)
            FeedPlayerChecksum(sum, *player);
    }
    sum.FeedInt(static_cast<uint32_t>(level_time));
    const uint64_t draws = GetGameRandomIndex();
    // The 64-bit draw index goes in as two halves, high one first: 4294967301 (2^32 + 5) is fed as
    // 1 and then 5.
    sum.FeedInt(static_cast<uint32_t>(draws >> 32));
    sum.FeedInt(static_cast<uint32_t>(draws));
    return sum.value;
}
