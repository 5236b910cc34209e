// Shared set-up of the combat tests.

#include "morv/rules/combat_test_support.h"

#include <gtest/gtest.h>

#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_settings.h"
#include "morv/core/random.h"
#include "morv/rules/damage.h"
#include "morv/rules/missile_hits.h"
#include "morv/rules/player.h"
#include "morv/world/game_rules_seams.h"

// Builds a small, repeatable world for each combat test and takes it down again. SetUp saves the
// global settings and action slots, builds the room, binds the damage and hit rules, and adds the
// hero; TearDown undoes this in an order that leaves no object pointing at something freed.
// Thrusts land in this list instead of moving anything, so tests can read who was pushed and how
// hard.
std::vector<RecordedThrust> recorded_thrusts;

int StateIndex(const State *state)
{
    // Pointer subtraction, so the state must lie inside the table. The first state also gives 0,
    // the same as null.
    return state == nullptr ? 0 : static_cast<int>(state - ddf_states.data());
}

int CountLive(const MapObjectDefinition *kind)
{
    int count = 0;
    for (MapObject *mo = map_object_list_head; mo != nullptr; mo = mo->next_)
        if (!mo->IsRemoved() && mo->info_ == kind)
            count++;
    return count;
}

void RunAction(DDFActionRoutineId slot, MapObject *actor)
{
    const DDFActionRoutine routine = DDFGetActionRoutine(slot);
    // A failure leaves only this helper; the calling test runs on.
    ASSERT_NE(routine, nullptr) << slot;
    routine(actor);
}

namespace
{
void RecordThrust(MapObject *target, MapObject *inflictor, float amount)
{
    recorded_thrusts.push_back({target, inflictor, amount});
}
}  // namespace

void CombatTest::SetUp()
{
    for (int slot = 0; slot < kTotalActionRoutines; slot++)
        saved_routines_[slot] = DDFGetActionRoutine(static_cast<DDFActionRoutineId>(slot));
    GridLevelOptions options;
    options.cell_size = 2048;
    options.ceiling = 512;
    BuildGridLevel(options);
    // Comes before the bindings below, which it would otherwise wipe out.
    UnbindAllGameRulesSeams();
    BindDamageSeams();
    BindHitSeams();
    game_rules_seams.thrust_map_object = RecordThrust;
    recorded_thrusts.clear();
    saved_skill_ = game_skill;
    saved_deathmatch_ = deathmatch;
    game_skill = 2;
    deathmatch = 0;
    // Every test starts at the same place in the random sequence.
    SetGameRandomIndex(0);
    hero_ = AddPlayer(0, 1000, 1000);
    player_ = hero_->player_;
}

void CombatTest::TearDown()
{
    // The bodies last until the level is freed, so they must let go of their players before those
    // are destroyed.
    for (Player *player : players)
        if (player != nullptr && player->map_object_ != nullptr)
            player->map_object_->player_ = nullptr;
    DestroyAllPlayers();
    FreeTestLevel();
    copies_.clear();  // after the objects made of them
    UnbindAllGameRulesSeams();
    for (int slot = 1; slot < kTotalActionRoutines; slot++)
        DDFRegisterActionRoutine(static_cast<DDFActionRoutineId>(slot), saved_routines_[slot]);
    game_skill = saved_skill_;
    deathmatch = saved_deathmatch_;
}

MapObject *CombatTest::AddPlayer(int slot, float x, float y)
{
    CreatePlayer(slot, false);
    Player *player = players[slot];
    MapObject *body = Spawn("OUR_HERO", x, y);
    body->player_ = player;
    player->map_object_ = body;
    player->player_state_ = kPlayerStateAlive;
    player->health_ = body->health;
    if (slot == 0)
        console_player = display_player = 0;
    return body;
}

MapObjectDefinition *CombatTest::CopyThing(const char *name)
{
    // The vector holds pointers, so a returned copy stays where it is when more are added.
    copies_.push_back(std::make_unique<MapObjectDefinition>());
    MapObjectDefinition *copy = copies_.back().get();
    copy->CopyDetail(*ShippedThing(name));
    copy->state_grp_ = ShippedThing(name)->state_grp_;
    copy->name_ = name;
    return copy;
}

void CombatTest::SetNextRandomByteParity(bool odd)
{
    for (uint64_t index = 0;; index++)
    {
        SetGameRandomIndex(index);
        const bool is_odd = (GameRandomByte() & 1) != 0;
        if (is_odd == odd)
        {
            // Reading the byte moved the generator on, so the index is set again and the caller's
            // next draw is the byte just tested.
            SetGameRandomIndex(index);
            return;
        }
    }
}
