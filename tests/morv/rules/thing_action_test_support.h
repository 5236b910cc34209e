// Shared set-up of the thing action tests: a grid test level with the shipped things, every
// thing action slot of the game rules bound, and states appended to the state table by the
// test (with the argument records their parsers would make) that an object is put in and
// whose action is run, as the state runner does on entering a state.

#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "ddf/action_routines.h"
#include "ddf/states.h"
#include "morv/rules/thing_actions.h"
#include "morv/world/map_object.h"
#include "morv/world/world_test_support.h"

class ThingActionTest : public ShippedThingsTest
{
protected:
    void SetUp() override { SetUpLevel(GridLevelOptions()); }
    void TearDown() override
    {
        FreeTestLevel();
        ddf_states.resize(first_test_state_);
        ddf_state_count = first_test_state_;
        UnbindThingActionRoutines();
    }

    // For fixtures that want a level of their own shape.
    void SetUpLevel(const GridLevelOptions &options)
    {
        BuildGridLevel(options);
        first_test_state_ = static_cast<int>(ddf_states.size());
        ddf_states.reserve(ddf_states.size() + 256);  // the objects' state pointers stay valid
        BindThingActionRoutines();
    }

    // Appends a state running the slot's action; returns its number. Without a next state
    // it loops on itself, so that schedules from it take effect.
    static int AddState(DDFActionRoutineId slot, int tics = 10, int next = 0, int jump = 0)
    {
        State state;
        state.sprite = 1;
        state.tics = tics;
        state.next = next != 0 ? next : static_cast<int>(ddf_states.size());
        state.jump = jump;
        state.action = slot;
        ddf_states.push_back(std::move(state));
        ddf_state_count = static_cast<int>(ddf_states.size());
        return ddf_state_count - 1;
    }
    // The same with an argument record the state owns.
    template <typename Record>
    static int AddState(DDFActionRoutineId slot, Record *argument, int tics = 10, int next = 0,
                        int jump = 0)
    {
        const int n = AddState(slot, tics, next, jump);
        ddf_states[n].action_argument.Own(argument);
        return n;
    }

    // Puts the object in the state and runs its action, as entering the state does.
    static void RunAction(MapObject *mo, int n)
    {
        const State &state = ddf_states[n];
        mo->state_ = &state;
        mo->tics = state.tics;
        mo->next_state = state.next != 0 ? &ddf_states[state.next] : nullptr;
        const DDFActionRoutine routine = DDFGetActionRoutine(state.action);
        ASSERT_NE(routine, nullptr) << "slot " << state.action << " is unbound";
        routine(mo);
    }

    static int StateNumber(const State *state)
    {
        return state == nullptr ? 0 : static_cast<int>(state - ddf_states.data());
    }

    int first_test_state_ = 0;
};
