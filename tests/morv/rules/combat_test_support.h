// Shared set-up of the combat tests: a grid level of one large square room built in the
// test, the shipped things, the damage and hit rules bound (every other seam unbound but the
// thrust, which is recorded), and one player with a body in the room. The action slots a
// test binds are put back as they were at its end.

#pragma once

#include <memory>
#include <vector>

#include "ddf/action_routines.h"

#include "morv/world/map_object.h"
#include "morv/world/world_test_support.h"

struct Player;

struct RecordedThrust
{
    MapObject *target;
    MapObject *inflictor;
    float amount;
};
extern std::vector<RecordedThrust> recorded_thrusts;

struct State;

// The state's index in the state table; 0 for none.
int StateIndex(const State *state);
// The live (not removed) objects of the definition.
int CountLive(const MapObjectDefinition *kind);
// Runs the routine bound to the action slot on the actor (a test failure when unbound).
void RunAction(DDFActionRoutineId slot, MapObject *actor);

class CombatTest : public ShippedThingsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A player in the slot with a body of OUR_HERO at x, y; the slot's first player is the
    // console and display player.
    MapObject *AddPlayer(int slot, float x, float y);
    // A copy of a shipped thing that the test may change; it lives until the level is freed.
    MapObjectDefinition *CopyThing(const char *name);
    // The game generator set so that its next byte has the wanted parity.
    static void SetNextRandomByteParity(bool odd);

    MapObject *hero_ = nullptr;
    Player *player_ = nullptr;

private:
    std::vector<std::unique_ptr<MapObjectDefinition>> copies_;
    DDFActionRoutine saved_routines_[kTotalActionRoutines] = {};
    int saved_skill_ = 0;
    int saved_deathmatch_ = 0;
};
