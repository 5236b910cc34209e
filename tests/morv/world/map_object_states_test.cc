// The state programs of map objects on a one-sector test level with the shipped things: an
// object is given states appended to the state table by the test, with a counting action on
// an action slot, and its countdown is run think by think.

#include "morv/world/map_object_states.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ddf/action_routines.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "morv/core/game_flags.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"
#include "morv/world/vertical_gaps.h"
#include "morv/world/world_test_support.h"

namespace
{
// The tests borrow this slot of the action table; the routine found there is put back in TearDown.
constexpr DDFActionRoutineId kCountingSlot = kThingActionCloseAttemptSound;
int actions_run = 0;

// Raises the counter once for each counted state that is entered. Actions are plain function
// pointers, so the counter lives outside the fixture.
void CountAction(MapObject *)
{
    actions_run++;
}

// The tests append their own states behind the shipped ones, so the shipped indexes keep their
// meaning, and TearDown cuts the table back to its old length.
class MapObjectStatesTest : public ShippedThingsTest
{
protected:
    void SetUp() override
    {
        BuildGridLevel(GridLevelOptions());
        // Both the index that the first appended state will get and the size to return to.
        first_test_state_ = static_cast<int>(ddf_states.size());
        // There is room for 64 states in a test. Going beyond that could move the table and leave
        // each object's state_ and next_state dangling.
        ddf_states.reserve(ddf_states.size() + 64);  // the objects' state pointers stay valid
        saved_routine_ = DDFGetActionRoutine(kCountingSlot);
        DDFRegisterActionRoutine(kCountingSlot, CountAction);
        actions_run = 0;
        saved_flags_ = level_game_flags;
        definition_.CopyDetail(*ShippedThing("IMP"));
        definition_.state_grp_ = ShippedThing("IMP")->state_grp_;
    }
    void TearDown() override
    {
        // The level goes first, because its objects point into the part of the table that is cut
        // off next.
        FreeTestLevel();
        ddf_states.resize(first_test_state_);
        ddf_state_count = first_test_state_;
        DDFRegisterActionRoutine(kCountingSlot, saved_routine_);
        level_game_flags = saved_flags_;
    }

    // Appends a state; returns its index.
    static int AddState(int tics, int next, bool counted = true, uint16_t flags = 0,
                        uint16_t sprite = 1, uint16_t frame = 0)
    {
        // A next of 0 means that no state follows, and tics of -1 make the state last for ever.
        State state;
        state.tics = tics;
        state.next = next;
        state.flags = flags;
        state.sprite = sprite;
        state.frame = frame;
        state.action = counted ? kCountingSlot : kActionRoutineNone;
        ddf_states.push_back(std::move(state));
        // The count is kept apart from the vector, so each change of the table has to update both.
        ddf_state_count = static_cast<int>(ddf_states.size());
        return ddf_state_count - 1;
    }

    // Puts the object straight into the state without EnterState, so the state's action does not
    // run and the counter starts from what the countdown does.
    MapObject *SpawnInState(int n)
    {
        MapObject *mo = SpawnMapObject(128, 128, kOnFloorZ, &definition_, 0);
        mo->state_ = &ddf_states[n];
        mo->tics = ddf_states[n].tics;
        // Index 0 becomes a null pointer here, not a pointer to the first entry of the table.
        mo->next_state = ddf_states[n].next ? &ddf_states[ddf_states[n].next] : nullptr;
        return mo;
    }

    int first_test_state_ = 0;
    DDFActionRoutine saved_routine_ = nullptr;
    GameFlags saved_flags_;
    MapObjectDefinition definition_;
};

TEST_F(MapObjectStatesTest, ScheduleStateNeedsANextStateAndEntersOnTheNextThink)
{
    const int target = AddState(7, 0);
    const int last = AddState(3, 0, false);
    MapObject *mo = SpawnInState(last);
    // Without a next state the request is refused, and the object keeps its state and its tics.
    EXPECT_FALSE(ScheduleState(mo, target, 0));
    EXPECT_EQ(mo->tics, 3);
    EXPECT_EQ(mo->state_, &ddf_states[last]);

    for (int skip : {0, 1, 5})
    {
        SCOPED_TRACE(skip);
        // Ten tics would normally be left in this state, but scheduling cuts them short and the
        // very next countdown leaves it.
        const int waiting = AddState(10, last, false);
        mo->state_ = &ddf_states[waiting];
        mo->next_state = &ddf_states[last];
        actions_run = 0;
        EXPECT_TRUE(ScheduleState(mo, target, skip));
        EXPECT_EQ(mo->state_, &ddf_states[waiting]);  // not yet
        RunStateCountdown(mo);
        EXPECT_EQ(mo->state_, &ddf_states[target]);
        // Whatever the skip, the new state starts with its full 7 tics.
        EXPECT_EQ(mo->tics, 7);
        EXPECT_EQ(actions_run, 1);
    }
}

TEST_F(MapObjectStatesTest, ALoopOfZeroTicStatesChangesSixtyFourTimesATic)
{
    const int a = AddState(0, 0);
    const int b = AddState(0, a);
    // The second state's index is not known when the first is added, so the loop is closed
    // afterwards.
    ddf_states[a].next = b;
    MapObject *mo = SpawnInState(a);
    RunStateCountdown(mo);
    // Neither state takes up time, so the countdown would never end by itself. It stops after 64
    // changes and carries on from there at the next think.
    EXPECT_EQ(actions_run, 64);
    RunStateCountdown(mo);
    EXPECT_EQ(actions_run, 128);
    EXPECT_FALSE(mo->IsRemoved());
}

TEST_F(MapObjectStatesTest, FastMonstersLeaveAFiveTicStateOnTheThirdThink)
{
    const int after = AddState(-1, 0);
    const int five = AddState(5, after);
    // The factor of 1.5 comes out as two whole tics a think, so the five tics run 5, 3, 1, and the
    // third think passes zero and leaves the state.
    definition_.fast_ = 1.5f;
    level_game_flags.fast_monsters_ = true;
    MapObject *mo = SpawnInState(five);
    RunStateCountdown(mo);
    EXPECT_EQ(mo->tics, 3);
    RunStateCountdown(mo);
    EXPECT_EQ(mo->tics, 1);
    RunStateCountdown(mo);
    EXPECT_EQ(mo->state_, &ddf_states[after]);

    // Without fast monsters: one tic a think.
    level_game_flags.fast_monsters_ = false;
    MapObject *slow = SpawnInState(five);
    // Four thinks bring five tics down to one, and the fifth changes the state.
    for (int think = 0; think < 4; think++)
        RunStateCountdown(slow);
    EXPECT_EQ(slow->state_, &ddf_states[five]);
    RunStateCountdown(slow);
    EXPECT_EQ(slow->state_, &ddf_states[after]);
    // A state lasting for ever counts nothing.
    RunStateCountdown(slow);
    EXPECT_EQ(slow->tics, -1);
}

TEST_F(MapObjectStatesTest, IndexZeroRemovesTheObject)
{
    MapObject *mo = SpawnInState(AddState(5, 0));
    EXPECT_FALSE(EnterState(mo, 0));
    EXPECT_TRUE(mo->IsRemoved());
    // A removed object cannot be brought back by entering a state: even a valid index is refused.
    EXPECT_FALSE(EnterState(mo, AddState(5, 0)));
    // The countdown into a state without a next one removes as well.
    MapObject *other = SpawnInState(AddState(1, 0));
    RunStateCountdown(other);
    EXPECT_TRUE(other->IsRemoved());
}

TEST_F(MapObjectStatesTest, ModelLastFrameKeptOnlyForALongerModelStateOfTheSameSprite)
{
    const int from = AddState(4, 0, false, kStateFlagModel, 3, 9);
    struct Case
    {
        int tics;
        uint16_t flags, sprite;
        int expected;
    };
    // Only the first case meets every condition and keeps frame 9. Each of the others breaks one
    // of them: a single tic, no model flag, another sprite. The frame then becomes -1.
    for (const Case &c : {Case{2, kStateFlagModel, 3, 9}, Case{1, kStateFlagModel, 3, -1},
                          Case{2, 0, 3, -1}, Case{2, kStateFlagModel, 4, -1}})
    {
        MapObject *mo = SpawnInState(from);
        EXPECT_TRUE(EnterState(mo, AddState(c.tics, 0, false, c.flags, c.sprite)));
        EXPECT_EQ(mo->model_last_frame, c.expected) << c.tics << " " << c.sprite;
    }
}

TEST_F(MapObjectStatesTest, InheritedLabelsJumpToTheDefinitionsOwnVersion)
{
    const int inherited = AddState(5, 0, false);
    ddf_states[inherited].label = "PAIN";
    // The group's first range holds the inherited state. Adding a range makes a new last entry,
    // which the definition's own state then fills.
    StateGroup group = {StateRange{inherited, inherited}};
    StateGroupAddRange(group);
    const int own = AddState(6, 0, false);
    ddf_states[own].label = "PAIN";
    group.back() = StateRange{own, own};
    definition_.state_grp_ = group;
    MapObject *mo = SpawnInState(own);
    // Both states carry the label, and the one in the later range wins.
    EXPECT_EQ(LookupStateByLabel(mo, "PAIN"), own);
    // The redirection takes the label of the state asked for and looks it up again in the object's
    // own definition, which leads from the inherited state to its replacement.
    EXPECT_TRUE(EnterStateWithRedirect(mo, inherited));
    EXPECT_EQ(mo->state_, &ddf_states[own]);
    EXPECT_TRUE(EnterState(mo, inherited));  // without redirection
    EXPECT_EQ(mo->state_, &ddf_states[inherited]);
    // An unknown label gives 0, the index that removes an object when entered, so a caller has to
    // check the result first.
    EXPECT_EQ(LookupStateByLabel(mo, "NO_SUCH_LABEL"), 0);
}
}  // namespace
