/*
 * Moves objects through their state programs. An action runs inside the state change and may
 * itself change the state or remove the object, so callers must check IsRemoved afterwards.
 * ScheduleState only sets the successor and zeroes tics, leaving the change to the next
 * RunStateCountdown.
 */
#include "morv/world/map_object_states.h"

#include "ddf/action_routines.h"
#include "ddf/states.h"
#include "ddf/thing_definition.h"
#include "kri/message.h"
#include "morv/core/game_flags.h"
#include "morv/world/map_object.h"
#include "morv/world/map_object_lifecycle.h"

namespace
{
int StateIndex(const State *state)
{
    return state == nullptr ? 0 : static_cast<int>(state - ddf_states.data());
}

const State *StateOrNull(int n)
{
    return n == 0 ? nullptr : &ddf_states[n];
}

// Steps 3 to 5 of entering a state.
bool PutInState(MapObject *mo, int n)
{
    // The object must still have a state, as the previous one is read here. The action runs last,
    // with every field already set, so whatever it changes is not overwritten.
    const State *next = &ddf_states[n];
    const State *previous = mo->state_;
    // The old frame is kept for blending only between two model states of the same sprite, and
    // only if the new one lasts over one tic.
    if ((next->flags & kStateFlagModel) && (previous->flags & kStateFlagModel) &&
        next->sprite == previous->sprite && next->tics > 1)
        mo->model_last_frame = previous->frame;
    else
        mo->model_last_frame = -1;
    mo->state_ = next;
    mo->tics = next->tics;
    mo->next_state = StateOrNull(next->next);
    const DDFActionRoutine routine = DDFGetActionRoutine(next->action);
    if (routine != nullptr)
        routine(mo);
    return true;
}
}  // namespace

bool EnterState(MapObject *mo, int n)
{
    if (mo->state_ == nullptr)
        return false;
    if (n == 0)
    {
        DespawnMapObject(mo);
        return false;
    }
    return PutInState(mo, n);
}

bool EnterStateWithRedirect(MapObject *mo, int n)
{
    if (mo->state_ == nullptr)
        return false;
    if (n == 0)
    {
        DespawnMapObject(mo);
        return false;
    }
    KRI_ASSERT(!mo->info_->state_grp_.empty());
    const State &state = ddf_states[n];
    // States numbered below the start of the definition's last group count as inherited. If that
    // group starts at 500, a labelled state 120 is swapped for the object's own state of that
    // label.
    if (n < mo->info_->state_grp_.back().first && !state.label.empty())
    {
        const int own = DDFStateIndexForLabel(mo->info_->state_grp_, state.label.c_str(), true);
        if (own != 0)
            n = own;
    }
    return PutInState(mo, n);
}

bool ScheduleState(MapObject *mo, int n, int tic_skip)
{
    if (mo->state_ == nullptr || mo->next_state == nullptr)
        return false;
    // With n 0 the successor becomes null, and the next countdown removes the object.
    mo->next_state = StateOrNull(n);
    mo->tics = 0;
    mo->tic_skip = tic_skip;
    return true;
}

int LookupStateByLabel(const MapObject *mo, const char *label)
{
    return DDFStateIndexForLabel(mo->info_->state_grp_, label, true);
}

void RunStateCountdown(MapObject *mo)
{
    if (mo->tics < 0)
        return;  // for ever; the thinker's monster respawn check runs instead
    for (int change = 0; change < kMaximumStateChangesPerTic; change++)
    {
        if (level_game_flags.fast_monsters_)
        {
            const float fast = (mo->state_->flags & kStateFlagFast) ? 2.0f : mo->info_->fast_;
            mo->tics = static_cast<int>(mo->tics - (fast + mo->tic_skip));
        }
        else
        {
            // A tic_skip of 1 takes two tics at once: 3 becomes 1.
            mo->tics -= mo->tic_skip + 1;
        }
        mo->tic_skip = 0;
        if (mo->tics > 0)
            return;
        if (!EnterStateWithRedirect(mo, StateIndex(mo->next_state)) || mo->IsRemoved())
            return;
        // A negative count lasts for ever and a positive one waits; only 0 goes on to the next
        // state now.
        if (mo->tics != 0)
            return;
    }
}
