// The slots of the action routines, bound by the game rules at start-up.

#include "ddf/action_routines.h"

#include "kri/message.h"

namespace
{
DDFActionRoutine action_routines[kTotalActionRoutines] = {};
}  // namespace

void DDFRegisterActionRoutine(DDFActionRoutineId id, DDFActionRoutine routine)
{
    KRI_ASSERT(id > kActionRoutineNone && id < kTotalActionRoutines);
    action_routines[id] = routine;
}

DDFActionRoutine DDFGetActionRoutine(DDFActionRoutineId id)
{
    if (id <= kActionRoutineNone || id >= kTotalActionRoutines)
        return nullptr;
    return action_routines[id];
}
